// Walking, building, comparing and printing device paths. Nothing here logs.
#pragma once

#include "boot/util/memory.hpp"
#include "efi/device-path.hpp"

namespace fenrova {

inline bool device_path_node_is(const EFI_DEVICE_PATH *node, uint8_t type, uint8_t subtype) {
    return node->Type == type && node->SubType == subtype;
}

// Null unless the node is of that kind and long enough to be read as one.
template <typename Node>
const Node *device_path_node_as(const EFI_DEVICE_PATH *node) {
    constexpr EFI_DEVICE_PATH KIND = Node{}.Header;
    return device_path_node_is(node, KIND.Type, KIND.SubType) ? record_at<Node>({node, node->Length}, 0)
                                                              : nullptr;
}

bool device_path_is_end(const EFI_DEVICE_PATH *dp);

// Every walk stops at the End node, and at a node too short to step over, which then stands for the End.
bool device_path_walk_ends(const EFI_DEVICE_PATH *node);
const EFI_DEVICE_PATH *device_path_next(const EFI_DEVICE_PATH *node);
const EFI_DEVICE_PATH *device_path_find_end(const EFI_DEVICE_PATH *dp);

// The walks trust a path to end. This checks one that did not come from the firmware: null unless it does.
const EFI_DEVICE_PATH *device_path_from_bytes(iovec bytes);

// With the End node.
size_t device_path_size(const EFI_DEVICE_PATH *dp);
pool_ptr<EFI_DEVICE_PATH> device_path_dup(const EFI_DEVICE_PATH *dp);

// The nodes before `node`, then `new_node`. A null `node` appends, and a null `new_node` cuts.
pool_ptr<EFI_DEVICE_PATH> device_path_replace_node(const EFI_DEVICE_PATH *path, const EFI_DEVICE_PATH *node,
                                                   const EFI_DEVICE_PATH *new_node);

// Every path, even null, has the null prefix.
bool device_path_has_prefix(const EFI_DEVICE_PATH *dp, const EFI_DEVICE_PATH *start);

// EFI_INVALID_PARAMETER: the text is too long for a node, or the URL is not ASCII.
EFI_STATUS make_file_device_path(EFI_HANDLE device, const char16_t *file, pool_ptr<EFI_DEVICE_PATH> *ret_dp);
EFI_STATUS make_url_device_path(const char16_t *url, pool_ptr<EFI_DEVICE_PATH> *ret);

// A path without nodes may succeed with a null text.
EFI_STATUS device_path_to_str(const EFI_DEVICE_PATH *dp, pool_ptr<char16_t> *ret);

// Null for a null handle, and for one without a path.
const EFI_DEVICE_PATH *device_handle_get_path(EFI_HANDLE handle);

// Null unless the device was reached by a URL.
pool_ptr<char16_t> device_handle_get_uri(EFI_HANDLE handle);

} // namespace fenrova
