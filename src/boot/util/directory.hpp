// Directories: walking one, listing its files in a fixed order, and finding an image's own.
#pragma once

#include "boot/util/file.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {

// EFI_NOT_FOUND: there is no such path. EFI_LOAD_ERROR: it is no directory.
EFI_STATUS open_directory(EFI_FILE_PROTOCOL *root, const char16_t *path, owned_file *ret);

// Reads the next entry into `*buffer`, which starts null, grows as needed, and is null again at the end.
EFI_STATUS readdir(EFI_FILE_PROTOCOL *handle, pool_ptr<EFI_FILE_INFO> *buffer, size_t *buffer_size);

// Neither hidden nor a directory, and with the suffix in any case. A null suffix fits every name.
bool is_file_with_suffix(const EFI_FILE_INFO *entry, const char16_t *suffix);

// Frees the strings up to the first null, then the array. Always returns null.
char16_t **string_array_free(char16_t **array);

struct name_list {
    owner<char16_t *, string_array_free> names;
    size_t count = 0;
    size_t capacity = 0;

    char16_t *const *begin() const { return names.get(); }
    char16_t *const *end() const { return names.get() + count; }
};

using name_order = int (*)(const char16_t *, const char16_t *);

// The files that have the one suffix and not the other, either of which may be null, and whose names Linux
// can take as they are. Sorted, because what is measured must not depend on the order on the disk.
EFI_STATUS list_files(EFI_FILE_PROTOCOL *dir, const char16_t *wanted_suffix, const char16_t *unwanted_suffix,
                      name_order compare, name_list *ret);

// A stable insertion sort. `compare` is given the elements themselves.
template <typename T, typename Compare>
void sort_pointer_array(T **array, size_t n_members, Compare *compare) {
    ASSERT(array || n_members == 0);
    ASSERT(compare);

    for (size_t i = 1; i < n_members; i++) {
        T *item = array[i];
        size_t place = i;
        for (; place > 0 && compare(array[place - 1], item) > 0; place--)
            array[place] = array[place - 1];
        array[place] = item;
    }
}

// "\EFI\a+3-1.efi" gives "\EFI\a.efi.extra.d". Null unless the path consists of file nodes.
pool_ptr<char16_t> extra_dir_from_file_path(const EFI_DEVICE_PATH *file_path);

} // namespace fenrova
