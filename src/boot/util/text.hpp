// Edits of the texts that a boot deals in: paths, command lines and URLs.
#pragma once

#include "boot/util/memory.hpp"

namespace fenrova {

// False for null.
bool is_ascii16(const char16_t *s);

// In place: every run of slashes and backslashes becomes one backslash.
void convert_efi_path(char16_t *path);
pool_ptr<char16_t> xstr8_to_path(const char *str8);

// In place: trims blanks and control characters, and turns each inner one into a blank. Returns `s`.
char16_t *cmdline_normalize_whitespace(char16_t *s);

// Makes `*p` a copy of `s`, which may be null or lie inside `*p`. False when they were equal already.
bool free_and_xstrdup16(pool_ptr<char16_t> *p, const char16_t *s);

// Drops the query and the fragment. Null for a URL without a scheme, a host or a path.
pool_ptr<char16_t> url_replace_last_component(const char16_t *url, const char16_t *filename);

} // namespace fenrova
