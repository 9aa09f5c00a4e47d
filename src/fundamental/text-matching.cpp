#include "fundamental/text-matching.hpp"

#include "fundamental/arithmetic.hpp"
#include "fundamental/assertion.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

bool is_letter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct text_run {
    const char16_t *start;
    size_t length;
};

text_run take_run(const char16_t **text, bool (*belongs)(int)) {
    const char16_t *start = *text;
    while (belongs(**text))
        ++*text;
    return {start, static_cast<size_t>(*text - start)};
}

// The side that alone has the mark is the older. When both have it, it is passed.
int compare_mark(const char16_t **a, const char16_t **b, char16_t mark) {
    if (**a != mark || **b != mark)
        return order(**a != mark, **b != mark);

    ++*a;
    ++*b;
    return 0;
}

// As text, so that no number is too long.
int compare_numbers(const char16_t **a, const char16_t **b) {
    if (int result = order(is_digit(**a), is_digit(**b)))
        return result;

    *a += strspn16(*a, u"0");
    *b += strspn16(*b, u"0");
    text_run x = take_run(a, is_digit), y = take_run(b, is_digit);
    return x.length != y.length ? order(x.length, y.length) : strncmp16(x.start, y.start, x.length);
}

int compare_words(const char16_t **a, const char16_t **b) {
    text_run x = take_run(a, is_letter), y = take_run(b, is_letter);
    int result = strncmp16(x.start, y.start, min(x.length, y.length));
    return result != 0 ? result : order(x.length, y.length);
}

// NUL, without passing it, when the pattern ends first.
char16_t take_literal(const char16_t **pattern) {
    if (**pattern == u'\\')
        ++*pattern;
    return **pattern ? *(*pattern)++ : u'\0';
}

// `pattern` stands behind the opening bracket.
bool take_set(const char16_t **pattern, char16_t c) {
    bool member = false;
    do {
        char16_t low = take_literal(pattern), high = low;
        if ((*pattern)[0] == u'-' && (*pattern)[1] != u']') {
            ++*pattern;
            high = take_literal(pattern);
        }
        if (!high)
            return false;
        // A range that runs backwards adds nothing to the unit that it begins with.
        member = member || c == low || (low < c && c <= high);
    } while (**pattern != u']');

    ++*pattern;
    return member;
}

// Whether the next item of the pattern, which is no star, matches `c`, which is no NUL.
bool take_item(const char16_t **pattern, char16_t c) {
    switch (**pattern) {
    case u'?':
        ++*pattern;
        return true;
    case u'[':
        ++*pattern;
        return take_set(pattern, c);
    default:
        return take_literal(pattern) == c;
    }
}

bool is_one_of(char c, const char *set) {
    return c != '\0' && strchr8(set, c);
}

// Cuts the next line out of the text and trims it.
char *take_line(char *text, size_t *pos) {
    char *line = text + *pos, *end = line;
    while (*end && !is_one_of(*end, "\r\n"))
        end++;
    *pos = static_cast<size_t>(end - text) + (*end != '\0');
    *end = '\0';

    while (is_one_of(*line, " \t"))
        line++;
    while (end > line && is_one_of(end[-1], " \t"))
        *--end = '\0';
    return line;
}

char *unquote(char *value) {
    size_t length = strnlen8(value);
    if (value[0] != '"' || value[length - 1] != '"')
        return value;

    value[length - 1] = '\0';
    return value + 1;
}

} // namespace

bool is_version_char(char16_t c) {
    return is_digit(c) || is_letter(c) || c == u'~' || c == u'-' || c == u'^' || c == u'.';
}

int version_compare(const char16_t *a, const char16_t *b) {
    constexpr char16_t MARKS_OLDEST_FIRST[] = {u'-', u'^', u'.'};

    a = a ? a : u"";
    b = b ? b : u"";

    for (;;) {
        while (*a && !is_version_char(*a))
            a++;
        while (*b && !is_version_char(*b))
            b++;

        // A pre-release is older even than a version that ends here.
        if (int result = compare_mark(&a, &b, u'~'))
            return result;
        if (!*a || !*b)
            return order(*a, *b);

        for (char16_t mark : MARKS_OLDEST_FIRST)
            if (int result = compare_mark(&a, &b, mark))
                return result;

        if (int result = is_digit(*a) || is_digit(*b) ? compare_numbers(&a, &b) : compare_words(&a, &b))
            return result;
    }
}

bool efi_fnmatch(const char16_t *p, const char16_t *h) {
    ASSERT(p);
    ASSERT(h);

    // Only the segment after the latest star is ever tried again, so no pattern takes exponential time.
    const char16_t *segment = nullptr, *tried_at = nullptr;
    for (;;) {
        if (*p == u'*') {
            segment = ++p;
            tried_at = h;
        } else if (!*h) {
            return !*p;
        } else if (take_item(&p, *h)) {
            h++;
        } else if (segment) {
            p = segment;
            h = ++tried_at;
        } else {
            return false;
        }
    }
}

bool parse_boolean(const char *v, bool *ret) {
    static constexpr struct {
        const char *yes, *no;
    } WORDS[] = {{"1", "0"}, {"yes", "no"}, {"y", "n"}, {"true", "false"}, {"t", "f"}, {"on", "off"}};

    ASSERT(ret);

    for (const auto &word : WORDS) {
        bool yes = strncmp8(v, word.yes) == 0;
        if (yes || strncmp8(v, word.no) == 0) {
            *ret = yes;
            return true;
        }
    }
    return false;
}

char *line_get_key_value(char *s, const char *sep, size_t *pos, char **ret_key, char **ret_value) {
    ASSERT(s);
    ASSERT(sep);
    ASSERT(pos);
    ASSERT(ret_key);
    ASSERT(ret_value);

    while (s[*pos]) {
        char *key = take_line(s, pos), *value = key;
        while (*value && !is_one_of(*value, sep))
            value++;
        if (key[0] == '#' || !*value)
            continue;

        *value++ = '\0';
        while (is_one_of(*value, sep))
            value++;

        *ret_key = key;
        *ret_value = unquote(value);
        return key;
    }
    return nullptr;
}

} // namespace fenrova
