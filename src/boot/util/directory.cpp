#include "boot/util/directory.hpp"

#include "boot/device-path-util.hpp"
#include "boot/efi-log.hpp"
#include "boot/efi-string/convert.hpp"
#include "boot/util/text.hpp"

namespace fenrova {
namespace {

constexpr size_t FILE_NAME_MAX = 255;
constexpr size_t NAME_LIST_STEP = 16;
constexpr size_t NAME_LIST_MAX = INT64_MAX - NAME_LIST_STEP;

// No tool puts a separator in a name, but anyone who can write the disk can. In an archive, it would let an
// unsigned file leave its directory.
bool is_plain_name(const char16_t *name) {
    size_t length = strnlen16(name);
    return is_ascii16(name) && length <= FILE_NAME_MAX && strcspn16(name, u"/\\") == length;
}

EFI_STATUS name_list_append(name_list *list, const char16_t *name) {
    auto copy = xstrndup16(name);

    // One slot for the name, one for the null after it.
    if (list->capacity < list->count + 2) {
        if (list->count > NAME_LIST_MAX)
            return log_error(EFI_OUT_OF_RESOURCES, "Out of memory.");

        xgrow(&list->names, list->capacity, list->count + NAME_LIST_STEP);
        list->capacity = list->count + NAME_LIST_STEP;
    }

    list->names[list->count++] = copy.release();
    list->names[list->count] = nullptr;
    return EFI_SUCCESS;
}

// A boot manager renames the image as it counts tries ("+left" or "+left-done"). The directory stays.
void remove_boot_count(char16_t *path) {
    ASSERT(path);

    char16_t *plus = path + strcspn16(path, u"+");
    const char16_t *tail = nullptr;
    uint64_t tries = 0;
    if (!*plus || !parse_number16(plus + 1, &tries, &tail))
        return;
    if (*tail == u'-' && !parse_number16(tail + 1, &tries, &tail))
        return;

    if (*tail == u'\0' || *tail == u'.')
        strcpy16(plus, tail);
}

} // namespace

EFI_STATUS open_directory(EFI_FILE_PROTOCOL *root, const char16_t *path, owned_file *ret) {
    ASSERT(root);

    owned_file dir;
    if (auto status = open_file(root, path, EFI_FILE_MODE_READ, 0, &dir); status != EFI_SUCCESS)
        return status;

    pool_ptr<EFI_FILE_INFO> info;
    if (auto status = get_file_info(dir.get(), &info, nullptr); status != EFI_SUCCESS)
        return status;
    if (!(info->Attribute & EFI_FILE_DIRECTORY))
        return EFI_LOAD_ERROR;

    *ret = move(dir);
    return EFI_SUCCESS;
}

EFI_STATUS readdir(EFI_FILE_PROTOCOL *handle, pool_ptr<EFI_FILE_INFO> *buffer, size_t *buffer_size) {
    ASSERT(handle);
    ASSERT(buffer);
    ASSERT(buffer_size);

    if (!*buffer) {
        *buffer_size = FILE_INFO_USUAL_SIZE;
        *buffer = xnew_sized<EFI_FILE_INFO>(*buffer_size);
    }

    size_t size = *buffer_size;
    auto status = handle->Read(handle, &size, buffer->get());
    if (status == EFI_BUFFER_TOO_SMALL) {
        buffer->reset();
        *buffer_size = size;
        *buffer = xnew_sized<EFI_FILE_INFO>(size);
        status = handle->Read(handle, &size, buffer->get());
    }

    if (status == EFI_SUCCESS && size == 0) {
        buffer->reset();
        *buffer_size = 0;
    }
    return status;
}

bool is_file_with_suffix(const EFI_FILE_INFO *entry, const char16_t *suffix) {
    return entry->FileName[0] != u'.' && !(entry->Attribute & EFI_FILE_DIRECTORY) &&
           (!suffix || endswith_no_case(entry->FileName, suffix));
}

char16_t **string_array_free(char16_t **array) {
    for (char16_t **string = array; string && *string; string++)
        pool_free(*string);
    pool_free(array);
    return nullptr;
}

EFI_STATUS list_files(EFI_FILE_PROTOCOL *dir, const char16_t *wanted_suffix, const char16_t *unwanted_suffix,
                      name_order compare, name_list *ret) {
    name_list list;
    pool_ptr<EFI_FILE_INFO> entry;
    size_t entry_size = 0;
    for (;;) {
        if (auto status = readdir(dir, &entry, &entry_size); status != EFI_SUCCESS)
            return status;
        if (!entry)
            break;

        const char16_t *name = entry->FileName;
        if (!is_file_with_suffix(entry.get(), wanted_suffix) ||
            (unwanted_suffix && endswith_no_case(name, unwanted_suffix)))
            continue;
        if (!is_plain_name(name))
            continue;

        if (auto status = name_list_append(&list, name); status != EFI_SUCCESS)
            return status;
    }

    sort_pointer_array(list.names.get(), list.count, compare);
    *ret = move(list);
    return EFI_SUCCESS;
}

pool_ptr<char16_t> extra_dir_from_file_path(const EFI_DEVICE_PATH *file_path) {
    if (!file_path)
        return nullptr;

    for (const auto *node = file_path; !device_path_walk_ends(node); node = device_path_next(node))
        if (!device_path_node_is(node, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP))
            return nullptr;

    pool_ptr<char16_t> path;
    if (device_path_to_str(file_path, &path) != EFI_SUCCESS || !path)
        return nullptr;

    convert_efi_path(path.get());
    remove_boot_count(path.get());
    return format_with_status(EFI_SUCCESS, "%ls.extra.d", path.get());
}

} // namespace fenrova
