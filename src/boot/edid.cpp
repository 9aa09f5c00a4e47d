#include "boot/edid.hpp"

#include "boot/util/firmware.hpp"
#include "efi/edid-discovered.hpp"
#include "fundamental/assertion.hpp"
#include "fundamental/edid-fundamental.hpp"

namespace fenrova {

EFI_STATUS edid_get_discovered_panel_id(pool_ptr<char16_t> *ret_panel) {
    ASSERT(ret_panel);

    EFI_EDID_DISCOVERED_PROTOCOL *edid = nullptr;
    if (auto status = locate_protocol(&edid); status & EFI_ERROR_BIT)
        return status;
    if (!edid || !edid->Edid || edid->SizeOfEdid == 0)
        return EFI_UNSUPPORTED;

    edid_header header = {};
    if (edid_parse_blob({edid->Edid, edid->SizeOfEdid}, &header) != 0)
        return EFI_INCOMPATIBLE_VERSION;

    auto panel = xnew<char16_t>(EDID_PANEL_ID_UNITS);
    if (edid_get_panel_id(&header, panel.get()) != 0)
        return EFI_INVALID_PARAMETER;

    *ret_panel = move(panel);
    return EFI_SUCCESS;
}

} // namespace fenrova
