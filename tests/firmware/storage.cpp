// Volumes and disks.

#include "firmware/services.hpp"

namespace fenrova {
namespace {

// Relies on the protocol being the first member of `fake_open_file`, so that both have the same
// address.
fake_open_file &opened(EFI_FILE_PROTOCOL *protocol) {
    return *reinterpret_cast<fake_open_file *>(protocol);
}

// "EFI\Linux" gives "EFI", and "EFI" gives the root's empty path. The root comes out as its own
// parent.
std::u16string parent_of(const std::u16string &path) {
    size_t separator = path.rfind(u'\\');
    return path.substr(0, separator == std::u16string::npos ? 0 : separator);
}

EFI_STATUS describe(const fake_file &file, size_t *size, void *buffer) {
    // For a name without a separator, `npos + 1` wraps to 0 and the whole path is taken.
    bytes name = utf16(file.path.substr(file.path.rfind(u'\\') + 1));
    EFI_FILE_INFO info = {.Size = sizeof(info) + name.size(),
                          .FileSize = file.claimed_size.value_or(file.content.size()),
                          .Attribute = file.is_directory ? EFI_FILE_DIRECTORY : 0};
    // The needed size is stored whether or not the buffer suffices, so a caller can retry with it.
    if (std::exchange(*size, info.Size) < info.Size)
        return EFI_BUFFER_TOO_SMALL;

    (bytes_of(info) + name).copy(static_cast<char *>(buffer), info.Size);
    return EFI_SUCCESS;
}

// For a directory, `position` is an index into the files of the whole volume, not a count of
// children. With the root, "EFI", "EFI\Linux" and "loader" in that order, listing the root moves
// it from 0 to 2 and then to 4; the next read gives size 0, the end of the list.
EFI_STATUS read_entry(fake_open_file *dir, size_t *size, void *buffer) {
    size_t index = 0;
    for (const fake_file &file : dir->volume->files) {
        // The increment has to come first, so that skipped files are counted too. The root is left
        // out by its empty path, or it would be listed as its own child.
        if (index++ < dir->position || file.path.empty() || parent_of(file.path) != dir->file->path)
            continue;

        EFI_STATUS status = describe(file, size, buffer);
        // A buffer that is too small leaves the position alone, and the next call describes the
        // same entry.
        if (status == EFI_SUCCESS)
            dir->position = index;
        return status;
    }
    *size = 0;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS read(EFI_FILE_PROTOCOL *protocol, size_t *size, void *buffer) {
    MAY_FAIL("Read");
    auto &[_, volume, file, writable, position] = opened(protocol);
    if (file->read_status != EFI_SUCCESS)
        return file->read_status;
    if (file->is_directory)
        return read_entry(&opened(protocol), size, buffer);
    // `copy` would throw for a position past the end. At the very end it copies nothing, which
    // reports success with size 0. Of ten bytes, a read of five at position 8 yields two, or fewer
    // if `read_max` is lower.
    if (position > file->content.size())
        return EFI_DEVICE_ERROR;

    *size = file->content.copy(static_cast<char *>(buffer), std::min(*size, file->read_max), position);
    position += *size;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS write(EFI_FILE_PROTOCOL *protocol, size_t *size, const void *buffer) {
    MAY_FAIL("Write");
    auto &[_, volume, file, writable, position] = opened(protocol);
    if (!writable)
        return EFI_ACCESS_DENIED;

    *size = std::min(*size, file->write_max);
    // `*size` has been cut to `write_max` by now, so a short write stores, reports and advances by
    // the same amount. The content belongs to the volume's file, and other handles see the change.
    file->content = patched(file->content, position, bytes_at(buffer, *size));
    position += *size;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS set_position(EFI_FILE_PROTOCOL *protocol, uint64_t position) {
    MAY_FAIL("SetPosition");
    // Accepts any value; a file's `read` is what rejects a position past the end. Setting a
    // directory to 0 restarts its listing.
    opened(protocol).position = position;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS get_info(EFI_FILE_PROTOCOL *protocol, const EFI_GUID *, size_t *size, void *buffer) {
    MAY_FAIL("GetInfo");
    return describe(*opened(protocol).file, size, buffer);
}

EFIAPI EFI_STATUS flush(EFI_FILE_PROTOCOL *) {
    return fw().enter("Flush");
}

EFIAPI EFI_STATUS close(EFI_FILE_PROTOCOL *protocol) {
    // The handle goes away before a failure can be injected, so a failing close releases it too.
    fw().open_files.remove_if([&](const fake_open_file &file) { return &file.protocol == protocol; });
    return fw().enter("Close");
}

// Declared ahead because `open_path` puts `open` into each new handle, while `open` itself calls
// `open_path`.
EFIAPI EFI_STATUS open(EFI_FILE_PROTOCOL *, EFI_FILE_PROTOCOL **, const char16_t *, uint64_t, uint64_t);

EFI_STATUS open_path(fake_volume *volume, const std::u16string &path, bool writable,
                     EFI_FILE_PROTOCOL **ret) {
    // Files are looked up but not created, even for writing. The protocol handed out lives inside
    // the entry in `open_files` and is valid until `close` removes it.
    fake_file *file = volume->find(path);
    if (!file)
        return EFI_NOT_FOUND;

    EFI_FILE_PROTOCOL protocol = {.Open = open,
                                  .Close = close,
                                  .Read = read,
                                  .Write = write,
                                  .SetPosition = set_position,
                                  .GetInfo = get_info,
                                  .Flush = flush};
    *ret = &fw().open_files.emplace_back(fake_open_file{protocol, volume, file, writable, 0}).protocol;
    return EFI_SUCCESS;
}

EFIAPI EFI_STATUS open(EFI_FILE_PROTOCOL *protocol, EFI_FILE_PROTOCOL **ret, const char16_t *name,
                       uint64_t mode, uint64_t) {
    MAY_FAIL("Open");
    fake_open_file &dir = opened(protocol);
    // A leading backslash starts at the root, other names at the directory: "Linux" opened in
    // "EFI" becomes "EFI\Linux". Below the root the joined path gets a leading backslash, which
    // `find` strips.
    return open_path(dir.volume, name[0] == u'\\' ? name : dir.file->path + u'\\' + name,
                     mode & EFI_FILE_MODE_WRITE, ret);
}

EFIAPI EFI_STATUS open_root(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *protocol, EFI_FILE_PROTOCOL **ret) {
    MAY_FAIL("OpenVolume");
    return open_path(reinterpret_cast<fake_volume *>(protocol), u"", false, ret);
}

EFIAPI EFI_STATUS read_blocks(EFI_BLOCK_IO_PROTOCOL *protocol, uint32_t media_id, EFI_LBA lba, size_t size,
                              void *buffer) {
    MAY_FAIL("ReadBlocks");
    const auto &disk = *reinterpret_cast<fake_disk *>(protocol);
    if (size % disk.media.BlockSize != 0)
        return EFI_BAD_BUFFER_SIZE;
    // The block number is checked before the subtraction, which then cannot wrap. On 64 blocks of
    // 512 bytes, 1024 bytes at block 63 are refused because only 512 remain.
    if (address_of(buffer) % disk.media.IoAlign != 0 || media_id != disk.media.MediaId ||
        lba > disk.media.LastBlock || size > disk.content.size() - lba * disk.media.BlockSize)
        return EFI_INVALID_PARAMETER;
    // Looks up the block at which the request starts.
    if (disk.unreadable.count(lba))
        return EFI_DEVICE_ERROR;

    disk.content.copy(static_cast<char *>(buffer), size, lba * disk.media.BlockSize);
    return EFI_SUCCESS;
}

} // namespace

fake_file *fake_volume::find(std::u16string path) {
    // A path that is empty or only backslashes has no other character, so the erase clears it and
    // the root is found. The comparison below is exact, letter case included.
    path.erase(0, path.find_first_not_of(u'\\'));
    for (fake_file &file : files)
        if (file.path == path)
            return &file;
    return nullptr;
}

fake_file &fake_volume::add(const std::u16string &path, const bytes &content) {
    std::u16string relative = path.substr(path[0] == u'\\');
    // Creates missing parents from the top down. The recursion ends at the root, which
    // `add_volume` enters with an empty path.
    if (!find(parent_of(relative)))
        add(parent_of(relative)).is_directory = true;
    return files.emplace_back(fake_file{relative, content});
}

fake_volume &firmware::add_volume(const bytes &device_path) {
    fake_volume &volume = volumes.emplace_back(
        fake_volume{{.OpenVolume = open_root}, add_handle(device_path), {{.is_directory = true}}});
    install(&volume.protocol, volume.handle);

    // These two are shared by all volumes and mark each handle as a partition. They carry no read
    // function; blocks are read through a `fake_disk`.
    static EFI_BLOCK_IO_MEDIA media = {.MediaPresent = true, .LogicalPartition = true};
    static const EFI_BLOCK_IO_PROTOCOL PARTITION = {.Media = &media};
    install(&PARTITION, volume.handle);
    return volume;
}

fake_disk &firmware::add_disk(const bytes &device_path, const bytes &content, uint32_t block_size) {
    fake_disk &disk = disks.emplace_back(fake_disk{.content = padded(content, block_size)});
    // Filled in only once the disk is in its list, since the protocol points at the `media` beside
    // it. The content is padded to whole blocks, so 32768 bytes at 512 a block give 63 as the last
    // one.
    disk.media = {.MediaId = 7,
                  .MediaPresent = true,
                  .BlockSize = block_size,
                  .IoAlign = 512,
                  .LastBlock = disk.content.size() / block_size - 1};
    disk.protocol = {.Media = &disk.media, .ReadBlocks = read_blocks};
    install(&disk.protocol, add_handle(device_path));
    return disk;
}

} // namespace fenrova
