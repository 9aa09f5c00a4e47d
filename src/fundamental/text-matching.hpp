// Operations that interpret text: versions, glob patterns, boolean words and key-value lines.
#pragma once

#include <stddef.h>

namespace fenrova {

bool is_version_char(char16_t c);

// -1 when `a` is older, 1 when it is newer: 1.0~rc1 < 1.0 < 1.0-1 < 1.0^1 < 1.0.1. Null counts as empty.
int version_compare(const char16_t *a, const char16_t *b);

// Whether all of the haystack `h` matches the pattern `p`, with *, ?, [a-z] and \. Sets have no negation.
bool efi_fnmatch(const char16_t *p, const char16_t *h);

// False, with `ret` untouched, when `v` is no boolean word.
[[nodiscard]] bool parse_boolean(const char *v, bool *ret);

// The key of the next line that has a character of `sep`, or null at the end. `*pos` starts at 0. The key
// and the value point into `s`, which is cut up on the way.
char *line_get_key_value(char *s, const char *sep, size_t *pos, char **ret_key, char **ret_value);

} // namespace fenrova
