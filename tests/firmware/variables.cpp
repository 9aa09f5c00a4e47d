#include "firmware/services.hpp"

namespace fenrova {
namespace {

EFIAPI EFI_STATUS get_variable(const char16_t *name, const EFI_GUID *vendor, uint32_t *, size_t *size,
                               void *data) {
    MAY_FAIL("GetVariable");
    auto value = fw().variable(*vendor, name);
    if (!value)
        return EFI_NOT_FOUND;

    if (std::exchange(*size, value->size()) < value->size())
        return EFI_BUFFER_TOO_SMALL;
    value->copy(static_cast<char *>(data), value->size());
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS set_variable(const char16_t *name, const EFI_GUID *vendor, uint32_t attributes, size_t size,
                               const void *data) {
    MAY_FAIL("SetVariable");
    fw().variables_written.emplace_back(name);
    if (size == 0)
        return fw().variables.erase({bytes_of(*vendor), name}) ? EFI_SUCCESS : EFI_NOT_FOUND;

    fw().variables[{bytes_of(*vendor), name}] = {bytes_at(data, size), attributes};
    return EFI_SUCCESS;
}

} // namespace

void firmware::set_variable(const EFI_GUID &vendor, const std::u16string &name, const bytes &value) {
    variables[{bytes_of(vendor), name}] = {value};
}

std::optional<bytes> firmware::variable(const EFI_GUID &vendor, const std::u16string &name) const {
    auto found = variables.find({bytes_of(vendor), name});
    return found == variables.end() ? std::nullopt : std::optional(found->second.value);
}

void attach_variables() {
    fw().runtime_services.GetVariable = get_variable;
    fw().runtime_services.SetVariable = set_variable;
}

} // namespace fenrova
