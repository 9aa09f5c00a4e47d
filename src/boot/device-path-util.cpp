#include "boot/device-path-util.hpp"

#include "boot/efi-string/convert.hpp"
#include "boot/efi-string/format.hpp"
#include "boot/util/firmware.hpp"
#include "efi/device-path-to-text.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

constexpr size_t HEADER_SIZE = sizeof(EFI_DEVICE_PATH);

iovec node_data(const EFI_DEVICE_PATH *node) {
    return slice_from({node, node->Length}, HEADER_SIZE);
}

iovec nodes_before(const EFI_DEVICE_PATH *path, const EFI_DEVICE_PATH *node) {
    return {path, address_of(node) - address_of(path)};
}

// The nodes, one more unless `header` is null, and an End node.
pool_ptr<EFI_DEVICE_PATH> join_path(iovec nodes, const EFI_DEVICE_PATH *header, iovec data) {
    iovec header_bytes = {header, header ? HEADER_SIZE : 0};
    size_t size = nodes.length + header_bytes.length + data.length + HEADER_SIZE;
    auto path = xnew_sized<EFI_DEVICE_PATH>(size);

    auto *start = reinterpret_cast<uint8_t *>(path.get());
    uint8_t *end = append_bytes(start, nodes);
    end = append_bytes(end, header_bytes);
    end = append_bytes(end, data);
    end = append_bytes(end, {&END_ENTIRE_NODE, HEADER_SIZE});
    ASSERT_AS(end == start + size, "((uint8_t*) end + sizeof(EFI_DEVICE_PATH)) == ((uint8_t*) dp + t)");
    return path;
}

EFI_STATUS append_new_node(const EFI_DEVICE_PATH *path, uint8_t type, uint8_t subtype, iovec data,
                           pool_ptr<EFI_DEVICE_PATH> *ret) {
    if (data.length > UINT16_MAX - HEADER_SIZE)
        return EFI_INVALID_PARAMETER;

    EFI_DEVICE_PATH header = {type, subtype, static_cast<uint16_t>(HEADER_SIZE + data.length)};
    *ret = join_path(nodes_before(path, device_path_find_end(path)), &header, data);
    return EFI_SUCCESS;
}

// Copied out, because in the node the name may be unaligned and may lack its NUL.
pool_ptr<char16_t> file_node_name(const EFI_DEVICE_PATH *node) {
    iovec data = node_data(node);
    size_t n_units = data.length / sizeof(char16_t);

    auto name = xnew<char16_t>(n_units + 1);
    memcpy(name.get(), data.start, n_units * sizeof(char16_t));
    name[n_units] = u'\0';
    return name;
}

// `earlier` is the text of the nodes before this one, and null for the first.
pool_ptr<char16_t> render_node(const char16_t *earlier, const EFI_DEVICE_PATH *node) {
    const char16_t *before = earlier ? earlier : u"";
    const char *backslash = earlier ? "\\" : "", *slash = earlier ? "/" : "";

    if (device_path_node_is(node, END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE))
        return format_with_status(EFI_SUCCESS, "%ls%s,", before, backslash);
    if (device_path_node_is(node, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP))
        return format_with_status(EFI_SUCCESS, "%ls%s%ls", before, backslash, file_node_name(node).get());

    iovec data = node_data(node);
    return format_with_status(EFI_SUCCESS, "%ls%sPath(%u,%u%s%ls)", before, slash, node->Type, node->SubType,
                              data.length > 0 ? "," : "", hexdump(data.start, data.length).get());
}

} // namespace

bool device_path_is_end(const EFI_DEVICE_PATH *dp) {
    ASSERT(dp);
    return device_path_node_is(dp, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE);
}

bool device_path_walk_ends(const EFI_DEVICE_PATH *node) {
    return device_path_is_end(node) || node->Length < HEADER_SIZE;
}

const EFI_DEVICE_PATH *device_path_next(const EFI_DEVICE_PATH *node) {
    return reinterpret_cast<const EFI_DEVICE_PATH *>(reinterpret_cast<const uint8_t *>(node) + node->Length);
}

const EFI_DEVICE_PATH *device_path_find_end(const EFI_DEVICE_PATH *dp) {
    while (!device_path_walk_ends(dp))
        dp = device_path_next(dp);
    return dp;
}

const EFI_DEVICE_PATH *device_path_from_bytes(iovec bytes) {
    for (size_t offset = 0;;) {
        const auto *node = record_at<EFI_DEVICE_PATH>(bytes, offset);
        if (!node || node->Length < HEADER_SIZE || !lies_inside(bytes, offset, node->Length))
            return nullptr;
        if (device_path_is_end(node))
            return record_at<EFI_DEVICE_PATH>(bytes, 0);
        offset += node->Length;
    }
}

size_t device_path_size(const EFI_DEVICE_PATH *dp) {
    return nodes_before(dp, device_path_find_end(dp)).length + HEADER_SIZE;
}

pool_ptr<EFI_DEVICE_PATH> device_path_dup(const EFI_DEVICE_PATH *dp) {
    ASSERT(dp);
    return device_path_replace_node(dp, nullptr, nullptr);
}

pool_ptr<EFI_DEVICE_PATH> device_path_replace_node(const EFI_DEVICE_PATH *path, const EFI_DEVICE_PATH *node,
                                                   const EFI_DEVICE_PATH *new_node) {
    ASSERT(path);

    iovec kept = nodes_before(path, node ? node : device_path_find_end(path));
    return join_path(kept, new_node, new_node ? node_data(new_node) : iovec{});
}

bool device_path_has_prefix(const EFI_DEVICE_PATH *dp, const EFI_DEVICE_PATH *start) {
    if (!start || !dp)
        return !start;

    for (; !device_path_walk_ends(start); start = device_path_next(start), dp = device_path_next(dp))
        if (device_path_walk_ends(dp) || dp->Length != start->Length || memcmp(dp, start, dp->Length) != 0)
            return false;
    return true;
}

EFI_STATUS make_file_device_path(EFI_HANDLE device, const char16_t *file, pool_ptr<EFI_DEVICE_PATH> *ret_dp) {
    ASSERT(file);
    ASSERT(ret_dp);

    EFI_DEVICE_PATH *path = nullptr;
    if (auto status = handle_protocol(device, &path); status != EFI_SUCCESS)
        return status;

    return append_new_node(path, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, string_bytes16(file), ret_dp);
}

EFI_STATUS make_url_device_path(const char16_t *url, pool_ptr<EFI_DEVICE_PATH> *ret) {
    ASSERT(url);
    ASSERT(ret);

    auto ascii = xstrn16_to_ascii(url);
    if (!ascii)
        return EFI_INVALID_PARAMETER;

    return append_new_node(&END_ENTIRE_NODE, MESSAGING_DEVICE_PATH, MSG_URI_DP,
                           {ascii.get(), strnlen8(ascii.get())}, ret);
}

EFI_STATUS device_path_to_str(const EFI_DEVICE_PATH *dp, pool_ptr<char16_t> *ret) {
    ASSERT(dp);
    ASSERT(ret);

    pool_ptr<char16_t> text;
    if (auto *to_text = find_protocol<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL>()) {
        // The copy has a proper End node, so a malformed one cannot send the firmware's walk into a loop.
        text.reset(to_text->ConvertDevicePathToText(device_path_dup(dp).get(), false, false));
        if (!text)
            return EFI_OUT_OF_RESOURCES;
    } else {
        for (const auto *node = dp; !device_path_walk_ends(node); node = device_path_next(node))
            text = render_node(text.get(), node);
    }

    *ret = move(text);
    return EFI_SUCCESS;
}

const EFI_DEVICE_PATH *device_handle_get_path(EFI_HANDLE handle) {
    EFI_DEVICE_PATH *path = nullptr;
    return handle && handle_protocol(handle, &path) == EFI_SUCCESS ? path : nullptr;
}

pool_ptr<char16_t> device_handle_get_uri(EFI_HANDLE handle) {
    const auto *node = device_handle_get_path(handle);
    for (; node && !device_path_walk_ends(node); node = device_path_next(node)) {
        if (device_path_node_is(node, MESSAGING_DEVICE_PATH, MSG_URI_DP)) {
            iovec url = node_data(node);
            return xstrn8_to_16(static_cast<const char *>(url.start), url.length);
        }
    }
    return nullptr;
}

} // namespace fenrova
