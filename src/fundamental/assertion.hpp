// Fatal assertions. They are in every build, so a condition may do work.
#pragma once

namespace fenrova {

// Reports the failure and halts. The program defines it, since reporting takes a console.
[[noreturn]] void efi_assert(const char *expression, const char *file, unsigned line, const char *function);

} // namespace fenrova

// The texts on the halt screen are an interface. This form keeps one where the code is worded otherwise.
#define ASSERT_AS(condition, text)                                                                           \
    ((condition) ? (void) 0 : ::fenrova::efi_assert(text, __FILE__, __LINE__, __func__))
#define ASSERT(condition) ASSERT_AS(condition, #condition)
#define ASSERT_NOT_REACHED() ::fenrova::efi_assert("Code should not be reached", __FILE__, __LINE__, __func__)
