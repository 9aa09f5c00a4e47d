#include "boot/cpio/writer.hpp"

#include "boot/efi-string/convert.hpp"
#include "fundamental/assertion.hpp"

namespace fenrova {
namespace {

constexpr char MAGIC[] = {'0', '7', '0', '7', '0', '1'};
constexpr size_t HEADER_SIZE = 110;
constexpr size_t ALIGNMENT = 4;
constexpr uint32_t MODE_DIRECTORY = 0040000;
constexpr uint32_t MODE_REGULAR_FILE = 0100000;

// The B is the one upper-case digit of an archive, and it is measured.
constexpr char cpio_trailer[] = "070701"
                                "00000000" // ino
                                "00000000" // mode
                                "00000000" // uid
                                "00000000" // gid
                                "00000001" // nlink
                                "00000000" // mtime
                                "00000000" // filesize
                                "00000000" // devmajor
                                "00000000" // devminor
                                "00000000" // rdevmajor
                                "00000000" // rdevminor
                                "0000000B" // namesize
                                "00000000" // check
                                "TRAILER!!!\0\0\0";
static_assert(sizeof(cpio_trailer) == 124);

// Nothing of the file's own time or owner is written, so equal files always give equal archives.
uint8_t *write_header(uint8_t *p, uint32_t inode, uint32_t mode, uint32_t file_size, uint32_t name_size) {
    constexpr uint32_t UID = 0, GID = 0, NLINK = 1, MTIME = 0, DEV = 0, CHECK = 0;
    const uint32_t fields[] = {inode, mode, UID, GID, NLINK,     MTIME, file_size,
                               DEV,   DEV,  DEV, DEV, name_size, CHECK};

    p = append_bytes(p, {MAGIC, sizeof(MAGIC)});
    for (uint32_t field : fields)
        p = write_cpio_word(p, field);
    return p;
}

uint8_t *mangle_filename(uint8_t *p, const char16_t *f) {
    for (; *f; f++) {
        ASSERT_AS(*f <= ASCII_MAX, "*f <= 0x7fu");
        *p++ = static_cast<uint8_t>(*f);
    }
    return p;
}

// The entry's name is `path`, with a slash and `fname` after it unless that is null.
EFI_STATUS append_entry(cpio_archive *archive, const char *path, const char16_t *fname, uint32_t mode,
                        iovec contents) {
    if (contents.length > UINT32_MAX)
        return EFI_LOAD_ERROR;

    size_t path_length = strnlen8(path);
    size_t name_size = path_length + (fname ? 1 + strnlen16(fname) : 0) + 1;
    if (archive->next_inode == UINT32_MAX || name_size > UINT32_MAX)
        return EFI_OUT_OF_RESOURCES;

    size_t old_size = archive->cpio_buffer_size, size = old_size;
    if (!checked_add(&size, HEADER_SIZE + name_size) || !checked_round_up(&size, ALIGNMENT) ||
        !checked_add(&size, contents.length) || !checked_round_up(&size, ALIGNMENT))
        return EFI_OUT_OF_RESOURCES;

    xgrow(&archive->cpio_buffer, old_size, size);
    uint8_t *start = archive->cpio_buffer.get();

    uint8_t *p = write_header(start + old_size, archive->next_inode++, mode,
                              static_cast<uint32_t>(contents.length), static_cast<uint32_t>(name_size));
    p = append_bytes(p, {path, path_length});
    if (fname) {
        *p++ = '/';
        p = mangle_filename(p, fname);
    }
    *p++ = '\0';
    p = pad4(p, start);
    p = pad4(append_bytes(p, contents), start);
    ASSERT_AS(p == start + size, "a == (char *) *cpio_buffer + *cpio_buffer_size + l");

    archive->cpio_buffer_size = size;
    return EFI_SUCCESS;
}

} // namespace

uint8_t *pad4(uint8_t *p, const uint8_t *start) {
    ASSERT(p);
    ASSERT(start);
    ASSERT(p >= start);

    while ((p - start) % ALIGNMENT != 0)
        *p++ = 0;
    return p;
}

uint8_t *write_cpio_word(uint8_t *p, uint32_t value) {
    ASSERT(p);

    for (int shift = 28; shift >= 0; shift -= 4)
        *p++ = LOWER_HEX_DIGITS[value >> shift & 0xF];
    return p;
}

EFI_STATUS pack_cpio_dir(const char *path, uint32_t mode, cpio_archive *archive) {
    ASSERT(path);

    return append_entry(archive, path, nullptr, mode | MODE_DIRECTORY, {});
}

EFI_STATUS pack_cpio_one(const char16_t *fname, const void *contents, size_t contents_size,
                         const char *target_dir_prefix, uint32_t file_mode, cpio_archive *archive) {
    ASSERT(fname);
    ASSERT(contents || contents_size == 0);
    ASSERT(target_dir_prefix);

    return append_entry(archive, target_dir_prefix, fname, file_mode | MODE_REGULAR_FILE,
                        {contents, contents_size});
}

pool_buffer pack_cpio_trailer(cpio_archive *archive) {
    size_t size = archive->cpio_buffer_size;
    xgrow(&archive->cpio_buffer, size, size + sizeof(cpio_trailer));
    memcpy(&archive->cpio_buffer[size], cpio_trailer, sizeof(cpio_trailer));
    return {move(archive->cpio_buffer), size + sizeof(cpio_trailer)};
}

} // namespace fenrova
