#include "boot/util/text.hpp"

#include "boot/efi-string/convert.hpp"
#include "boot/efi-string/format.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

constexpr char16_t ASCII_DELETE = 0x7F;

bool is_blank_or_control(char16_t c) {
    return c <= u' ' || c == ASCII_DELETE;
}

} // namespace

bool is_ascii16(const char16_t *s) {
    if (!s)
        return false;

    while (*s && *s <= ASCII_MAX)
        s++;
    return !*s;
}

void convert_efi_path(char16_t *path) {
    ASSERT(path);

    char16_t *out = path;
    for (const char16_t *in = path; *in; in++) {
        char16_t c = *in == u'/' ? u'\\' : *in;
        if (c != u'\\' || out == path || out[-1] != u'\\')
            *out++ = c;
    }
    *out = u'\0';
}

pool_ptr<char16_t> xstr8_to_path(const char *str8) {
    ASSERT(str8);

    auto path = xstrn8_to_16(str8);
    convert_efi_path(path.get());
    return path;
}

char16_t *cmdline_normalize_whitespace(char16_t *s) {
    if (!s)
        return nullptr;

    char16_t *out = s, *end = s;
    for (const char16_t *in = s; *in; in++) {
        if (!is_blank_or_control(*in)) {
            *out++ = *in;
            end = out;
        } else if (out > s) {
            *out++ = u' ';
        }
    }
    *end = u'\0';
    return s;
}

bool free_and_xstrdup16(pool_ptr<char16_t> *p, const char16_t *s) {
    ASSERT(p);

    if (strncmp16(p->get(), s) == 0)
        return false;

    *p = xstrndup16(s);
    return true;
}

pool_ptr<char16_t> url_replace_last_component(const char16_t *url, const char16_t *filename) {
    ASSERT(url);
    ASSERT(filename);

    const char16_t *colon = strchr16(url, u':');
    if (!colon || colon == url)
        return nullptr;

    const char16_t *host = colon + 1 + strspn16(colon + 1, u"/");
    const char16_t *path = host + strcspn16(host, u"/?#");
    const char16_t *end = path + strcspn16(path, u"?#");
    while (end > path && end[-1] == u'/')
        end--;
    if (path == host || end == path)
        return nullptr;

    // The path begins with a slash, which stops this.
    while (end[-1] != u'/')
        end--;

    auto directory = xstrndup16(url, static_cast<size_t>(end - url));
    return format_with_status(EFI_SUCCESS, "%ls%ls", directory.get(), filename);
}

} // namespace fenrova
