#include "boot/stub/arguments.hpp"

#include "boot/efi-string/convert.hpp"
#include "boot/efi-string/format.hpp"
#include "boot/util/firmware.hpp"
#include "boot/util/text.hpp"
#include "efi/shell-parameters.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

// What follows the selector, or null when the text does not begin with one.
const char16_t *parse_selector(const char16_t *text, uint32_t *ret_profile) {
    uint64_t number = 0;
    const char16_t *tail = nullptr;
    if (text[0] != u'@' || !parse_number16(text + 1, &number, &tail) || number > UINT32_MAX)
        return nullptr;

    *ret_profile = static_cast<uint32_t>(number);
    return tail;
}

stub_arguments parse_profile_from_argument(const EFI_SHELL_PARAMETERS_PROTOCOL *shell) {
    stub_arguments arguments;
    size_t first_word = 1; // after the program's own name
    if (shell->Argc <= first_word)
        return arguments;

    const char16_t *arg = shell->Argv[first_word];
    ASSERT(arg);

    uint32_t profile = 0;
    if (const char16_t *tail = parse_selector(arg, &profile); tail && *tail == u'\0') {
        arguments.profile = profile;
        first_word++;
    }

    for (size_t i = first_word; i < shell->Argc; i++) {
        const char16_t *so_far = arguments.cmdline.get(), *word = shell->Argv[i];
        arguments.cmdline =
            so_far ? format_with_status(EFI_SUCCESS, "%ls %ls", so_far, word) : xstrndup16(word);
    }
    return arguments;
}

stub_arguments parse_profile_from_cmdline(const EFI_LOADED_IMAGE_PROTOCOL *loaded_image) {
    stub_arguments arguments;

    // Some firmware passes binary data of its own here, which rarely begins like text.
    iovec options = {loaded_image->LoadOptions, loaded_image->LoadOptionsSize};
    const auto *first_unit = record_at<le16>(options, 0);
    if (!first_unit || *first_unit < u' ')
        return arguments;

    pool_ptr<char16_t> *cmdline = &arguments.cmdline;
    *cmdline = xstrndup16(static_cast<const char16_t *>(options.start), options.length / sizeof(char16_t));
    ASSERT(*cmdline);

    uint32_t profile = 0;
    if (const char16_t *tail = parse_selector(cmdline->get(), &profile);
        tail && (*tail == u' ' || *tail == u'\0')) {
        arguments.profile = profile;
        free_and_xstrdup16(cmdline, tail);
    }

    cmdline_normalize_whitespace(cmdline->get());
    return arguments;
}

} // namespace

stub_arguments process_arguments(EFI_HANDLE stub_image, const EFI_LOADED_IMAGE_PROTOCOL *loaded_image) {
    ASSERT(stub_image);
    ASSERT(loaded_image);

    // The shell's load options begin with the program's name, which is nothing for the kernel.
    EFI_SHELL_PARAMETERS_PROTOCOL *shell = nullptr;
    if (handle_protocol(stub_image, &shell) == EFI_SUCCESS)
        return parse_profile_from_argument(shell);
    return parse_profile_from_cmdline(loaded_image);
}

} // namespace fenrova
