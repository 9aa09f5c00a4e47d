#include "boot/efi-efivars.hpp"

#include "boot/efi-string/format.hpp"
#include "boot/util/clock.hpp"
#include "boot/util/firmware.hpp"
#include "fundamental/assertion.hpp"
#include "fundamental/string-util-fundamental.hpp"

namespace fenrova {
namespace {

template <typename Stored, typename T>
EFI_STATUS get_integer(const EFI_GUID *vendor, const char16_t *name, T *ret) {
    pool_buffer raw;
    if (auto status = efivar_get_raw(vendor, name, &raw); status != EFI_SUCCESS)
        return status;
    if (raw.size != sizeof(Stored))
        return EFI_BUFFER_TOO_SMALL;

    if (ret)
        *ret = *record_at<Stored>(raw.view(), 0);
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS efivar_set_raw(const EFI_GUID *vendor, const char16_t *name, const void *buf, size_t size,
                          uint32_t flags) {
    ASSERT(vendor);
    ASSERT(name);
    ASSERT(buf || size == 0);

    return RT->SetVariable(name, vendor,
                           flags | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, size, buf);
}

EFI_STATUS efivar_set_str16(const EFI_GUID *vendor, const char16_t *name, const char16_t *value,
                            uint32_t flags) {
    return efivar_set_raw(vendor, name, value, value ? string_bytes16(value).length : 0, flags);
}

EFI_STATUS efivar_set_uint64_str16(const EFI_GUID *vendor, const char16_t *name, uint64_t value,
                                   uint32_t flags) {
    return efivar_set_str16(vendor, name, format_with_status(EFI_SUCCESS, "%lu", value).get(), flags);
}

EFI_STATUS efivar_set_uint32_le(const EFI_GUID *vendor, const char16_t *name, uint32_t value,
                                uint32_t flags) {
    le32 stored = value;
    return efivar_set_raw(vendor, name, &stored, sizeof(stored), flags);
}

EFI_STATUS efivar_set_uint64_le(const EFI_GUID *vendor, const char16_t *name, uint64_t value,
                                uint32_t flags) {
    le64 stored = value;
    return efivar_set_raw(vendor, name, &stored, sizeof(stored), flags);
}

void efivar_set_time_usec(const EFI_GUID *vendor, const char16_t *name, uint64_t usec) {
    ASSERT(vendor);
    ASSERT(name);

    if (usec == 0)
        usec = tsc_clock_usec();
    if (usec != 0)
        (void) efivar_set_uint64_str16(vendor, name, usec, 0);
}

EFI_STATUS efivar_unset(const EFI_GUID *vendor, const char16_t *name, uint32_t flags) {
    if (auto status = efivar_get_raw(vendor, name, nullptr); status != EFI_SUCCESS)
        return status;

    return efivar_set_raw(vendor, name, nullptr, 0, flags);
}

EFI_STATUS efivar_get_raw(const EFI_GUID *vendor, const char16_t *name, pool_buffer *ret) {
    ASSERT(vendor);
    ASSERT(name);

    size_t size = 0;
    if (auto status = RT->GetVariable(name, vendor, nullptr, &size, nullptr); status != EFI_BUFFER_TOO_SMALL)
        return status;

    auto data = xnew<uint8_t>(size);
    if (auto status = RT->GetVariable(name, vendor, nullptr, &size, data.get()); status != EFI_SUCCESS)
        return status;

    if (ret)
        *ret = {move(data), size};
    return EFI_SUCCESS;
}

EFI_STATUS efivar_get_str16(const EFI_GUID *vendor, const char16_t *name, pool_ptr<char16_t> *ret) {
    pool_buffer raw;
    if (auto status = efivar_get_raw(vendor, name, &raw); status != EFI_SUCCESS)
        return status;
    if (raw.size == 0 || raw.size % sizeof(char16_t) != 0)
        return EFI_INVALID_PARAMETER;
    if (!ret)
        return EFI_SUCCESS;

    size_t n_units = raw.size / sizeof(char16_t);
    pool_ptr<char16_t> text(reinterpret_cast<char16_t *>(raw.data.release()));
    if (text[n_units - 1] != u'\0') {
        xgrow(&text, n_units, n_units + 1);
        text[n_units] = u'\0';
    }

    *ret = move(text);
    return EFI_SUCCESS;
}

EFI_STATUS efivar_get_uint64_str16(const EFI_GUID *vendor, const char16_t *name, uint64_t *ret) {
    pool_ptr<char16_t> text;
    if (auto status = efivar_get_str16(vendor, name, &text); status != EFI_SUCCESS)
        return status;

    uint64_t unwanted = 0;
    return parse_number16(text.get(), ret ? ret : &unwanted, nullptr) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS efivar_get_uint32_le(const EFI_GUID *vendor, const char16_t *name, uint32_t *ret) {
    return get_integer<le32>(vendor, name, ret);
}

EFI_STATUS efivar_get_uint64_le(const EFI_GUID *vendor, const char16_t *name, uint64_t *ret) {
    return get_integer<le64>(vendor, name, ret);
}

EFI_STATUS efivar_get_boolean_u8(const EFI_GUID *vendor, const char16_t *name, bool *ret) {
    pool_buffer raw;
    if (auto status = efivar_get_raw(vendor, name, &raw); status != EFI_SUCCESS)
        return status;
    if (raw.size == 0)
        return EFI_BUFFER_TOO_SMALL;

    if (ret)
        *ret = raw.data[0] != 0;
    return EFI_SUCCESS;
}

bool efivar_is_true(const EFI_GUID *vendor, const char16_t *name) {
    bool value = false;
    return efivar_get_boolean_u8(vendor, name, &value) == EFI_SUCCESS && value;
}

uint64_t read_os_indications_supported() {
    uint64_t indications = 0;
    (void) efivar_get_uint64_le(&EFI_GLOBAL_VARIABLE, u"OsIndicationsSupported", &indications);
    return indications;
}

} // namespace fenrova
