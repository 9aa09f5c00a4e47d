/*
 * Builds binary samples as byte strings, so that tests can feed the stub's parsers and then patch
 * single fields. Most builders append fields in order and derive offsets and lengths from the
 * sizes of the parts. `pe_image` and `handover_kernel` instead write fixed offsets over a finished
 * body, and `handover_kernel` starts from what `pe_image` returns. GPT disks are sealed last,
 * since their checksums cover the finished headers and entries.
 */
#include "firmware/samples.hpp"

#include <tuple>

namespace fenrova {

bytes pe_image(const section_list &sections) {
    // The first 0x1000 bytes are kept for the headers. The section table starts at 328 and takes
    // 40 bytes a section, so 94 sections fit before it would run into the first one's content.
    bytes table, body = zeros(PE_FIRST_SECTION);
    for (const auto &[name, content] : sections) {
        // Size and offset serve for both the virtual and the raw pair. The size is the unpadded
        // one, while padding aligns the next section: after 12 bytes at 0x1000, the next starts at
        // 0x1010.
        bytes place = le(content.size(), 4) + le(body.size(), 4);
        table += padded(name, 8) + place + place + zeros(16);
        body += padded(content, 8);
    }

    // Each value replaces as many bytes as it has, so offsets and the total size stay put. The
    // optional header's 240 bytes, counted from 88, end at 328, where the section table begins.
    const std::pair<size_t, bytes> fields[] = {
        {0, "MZ"},
        {PE_LFANEW, le(PE_SIGNATURE, 4)},
        {PE_SIGNATURE, "PE"},
        {PE_MACHINE, le(0x8664, 2) + le(sections.size(), 2) + zeros(12) + le(240, 2)},
        {PE_MAGIC, le(0x20B, 2)},
        {PE_ENTRY, le(PE_FIRST_SECTION, 4)},
        {PE_IMAGE_VERSION, le(1, 2)},
        {PE_IMAGE_SIZE, le(body.size(), 4)},
        {PE_SUBSYSTEM, le(10, 2)},
        {pe_section_field(0, {}), table},
    };
    for (const auto &[offset, value] : fields)
        body.replace(offset, value.size(), value);
    return body;
}

bytes handover_kernel(const bytes &code) {
    bytes kernel = patched(pe_image({{".text", code}}), PE_IMAGE_VERSION, le(0, 2));
    // With one section the table ends at 368, below the first field here at 0x1F0 (496). The
    // handover offset counts from the end of the boot and setup sectors, and 64-bit entry adds
    // another 512: 2560 + 1024 + 512 gives 0x1000.
    const std::pair<size_t, bytes> fields[] = {
        {0x1F0, "\xEE\x01"}, // the byte before the header, then one setup sector
        {0x1FE, "\x55\xAA\xEB\x6AHdrS"s + le(0x020F, 2)},
        {0x234, "\x01\x00"s + le(0xA, 2) + le(16, 4)}, // relocatable, anywhere, a short command line
        {0x264, le(HANDOVER_ENTRY - 3 * 512, 4) + "lastNEXT"},
    };
    for (const auto &[offset, value] : fields)
        kernel.replace(offset, value.size(), value);
    return kernel;
}

bytes devicetree(const section_list &properties) {
    // "compatible" comes first in the strings so that the child can name it by offset 0. The
    // root's names are appended without looking for duplicates, the first at offset 11.
    bytes strings = "compatible\0"s, structure = be(1, 4) + zeros(4) + be(4, 4);
    for (const auto &[name, value] : properties) {
        structure += be(3, 4) + be(value.size(), 4) + be(strings.size(), 4) + padded(value, 4);
        strings += name + '\0';
    }
    structure +=
        be(1, 4) + "cpu\0"s + be(3, 4) + be(4, 4) + be(0, 4) + "cpu\0"s + be(2, 4) + be(2, 4) + be(9, 4);

    // The header is ten words of four bytes, hence 40; the structure follows it directly and the
    // strings come last.
    size_t strings_offset = 40 + structure.size();
    return be(0xd00dfeed, 4) + be(strings_offset + strings.size(), 4) + be(40, 4) + be(strings_offset, 4) +
           zeros(16) + be(strings.size(), 4) + be(structure.size(), 4) + structure + strings;
}

bytes devicetree_for(const std::string &compatible) {
    return devicetree({{"model", "A board\0"s}, {"compatible", compatible + "\0generic\0"s}});
}

bytes hwids_section(const std::vector<hwids_entry> &entries) {
    bytes records, strings;
    for (const auto &[type, chid, text] : entries) {
        // A record has 28 bytes, its type in the top four bits of the first word. Text offsets
        // count from the start of the section and step over the zero record that ends the list:
        // with two entries, the first text is at 84, and if that is "ab", the second is at 87.
        records += le(type << 28 | 28, 4) + bytes_of(chid) + zeros(4) +
                   le(28 * (entries.size() + 1) + strings.size(), 4);
        strings += text + '\0';
    }
    return records + zeros(28) + strings;
}

bytes efifw_blob(const std::string &id) {
    return le(0xfeeddead, 4) + le(16, 4) + le(id.size() + 1, 4) + le(7, 4) + id + '\0' + "payload";
}

bytes edid_block() {
    return padded(from_hex("00ffffffffffff0009e51b0a"), 128);
}

bytes smbios_structure(uint8_t type, const bytes &fields, const std::vector<std::string> &strings) {
    // The length byte covers the four header bytes and the fields, but not the strings, so
    // `fields` may have 251 bytes at most. Two zero bytes end a structure; with strings, the last
    // one's terminator is the first of them.
    bytes structure = le(type, 1) + le(4 + fields.size(), 1) + le(0x100 + type, 2) + fields;
    for (const auto &string : strings)
        structure += string + '\0';
    return structure + zeros(strings.empty() ? 2 : 1);
}

bytes smbios_identity() {
    // Fields name strings by position, counted from 1, and 0 means none. In the second structure
    // the maker is string 2 and the product string 1.
    return smbios_structure(1, "\1\2" + zeros(19) + "\3\4", {"Acme", " R-1 ", "0042", "Rocket"}) +
           smbios_structure(2, "\2\1" + zeros(2), {"B7", "Boards Inc"});
}

bytes smbios_oem_strings(const std::vector<std::string> &strings) {
    return smbios_structure(11, le(strings.size(), 1), strings);
}

bytes gpt_disk(const std::vector<gpt_partition> &partitions, size_t block_size) {
    bytes entries, disk = zeros(64 * block_size);
    for (const auto &[type, unique, first, last] : partitions)
        entries += padded(bytes_of(type) + bytes_of(unique) + le(first, 8) + le(last, 8), 128);

    // Nine entries of 128 bytes make 1152, which is three blocks of 512. The backup's array
    // therefore starts at 60 and ends just before its header at 63.
    for (auto [lba, alternate, array] : {std::tuple(1, 63, 2), std::tuple(63, 1, 60)}) {
        bytes header = "EFI PART" + le(0x10000, 4) + le(92, 4) + zeros(8) + le(lba, 8) + le(alternate, 8) +
                       zeros(32) + le(array, 8) + le(9, 4) + le(128, 4);
        disk = gpt_sealed(patched(patched(disk, lba * block_size, header), array * block_size, entries), lba,
                          block_size);
    }
    return disk;
}

bytes gpt_sealed(bytes disk, size_t lba, size_t block_size) {
    size_t header = lba * block_size;
    // Position, entry count and entry size are read from the header itself, so a header patched by
    // a test is sealed as it stands.
    size_t array = le_at(disk, header + 72, 8) * block_size,
           array_size = le_at(disk, header + 80, 4) * le_at(disk, header + 84, 4);
    if (array < disk.size())
        disk.replace(header + 88, 4, le(crc32(disk.substr(array, array_size)), 4));

    // The entries' checksum lies inside the header and has to be settled first. The header's own
    // checksum is computed with its field zeroed.
    disk.replace(header + 16, 4, zeros(4));
    return patched(disk, header + 16, le(crc32(disk.substr(header, le_at(disk, header + 12, 4))), 4));
}

// `last` is inclusive, so blocks 10 to 29 are written as a length of 20.
bytes partition_node(uint32_t number, const gpt_partition &partition) {
    return path_node(4, 1,
                     le(number, 4) + le(partition.first, 8) + le(partition.last - partition.first + 1, 8) +
                         bytes_of(partition.unique) + "\2\2");
}

bytes bmp_file(uint32_t width, uint16_t depth, const std::vector<bytes> &rows, const bytes &palette,
               const std::vector<uint32_t> &masks) {
    // Masks count towards the header's length, three of them making it 52, and switch the
    // compression field to 3. The palette holds four bytes a colour.
    bytes info = le(40 + 4 * masks.size(), 4) + le(width, 4) + le(rows.size(), 4) + le(1, 2) + le(depth, 2) +
                 le(masks.empty() ? 0 : 3, 4) + zeros(12) + le(palette.size() / 4, 4) + zeros(4);
    for (uint32_t mask : masks)
        info += le(mask, 4);

    bytes pixels;
    for (const bytes &row : rows)
        pixels += padded(row, 4);

    // Pixels start after the 14-byte file header, the info header and the palette: 14 + 40 + 8 =
    // 62 for two colours and no masks.
    size_t offset = 14 + info.size() + palette.size();
    return "BM" + le(offset + pixels.size(), 4) + zeros(4) + le(offset, 4) + info + palette + pixels;
}

} // namespace fenrova
