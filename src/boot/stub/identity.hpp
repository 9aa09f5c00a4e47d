// What the stub calls itself. The build defines the version text.
#pragma once

#define STUB_IDENTITY "fenrova-stub"
#define STUB_INFO STUB_IDENTITY " " FENROVA_VERSION
