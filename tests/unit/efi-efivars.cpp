#include "unit/fixture.hpp"

namespace fenrova {
namespace {

constexpr const EFI_GUID *VENDOR = &loader_interface_guid;

} // namespace

TEST(variables, are_stored_in_their_forms_with_runtime_access) {
    checked_machine m;
    EXPECT_EQ(efivar_set_str16(VENDOR, u"a", u"", EFI_VARIABLE_NON_VOLATILE), EFI_SUCCESS);
    EXPECT_EQ(efivar_set_uint64_str16(VENDOR, u"b", UINT64_MAX, 0), EFI_SUCCESS);
    EXPECT_EQ(efivar_set_uint32_le(VENDOR, u"c", 0x01020304, 0), EFI_SUCCESS);
    efivar_set_time_usec(VENDOR, u"d", 12);
    efivar_set_time_usec(VENDOR, u"no clock", 0);

    std::vector<std::pair<bytes, int>> stored;
    for (const auto &[name, variable] : m.variables)
        stored.emplace_back(variable.value, variable.attributes);
    EXPECT_EQ(stored,
              (decltype(stored){
                  {zeros(2), 7}, {utf16(u"18446744073709551615"), 6}, {"\4\3\2\1", 6}, {utf16(u"12"), 6}}));
}

TEST(variables, are_deleted_only_when_they_exist) {
    checked_machine m;
    m.set_variable(*VENDOR, u"a", "x");
    EXPECT_EQ(efivar_unset(VENDOR, u"a", 0), EFI_SUCCESS);
    EXPECT_EQ(efivar_unset(VENDOR, u"a", 0), EFI_NOT_FOUND);
    EXPECT_EQ(m.calls["SetVariable"], 1U);
}

TEST(variables, of_the_wrong_shape_give_no_value) {
    constexpr EFI_STATUS OK = EFI_SUCCESS, NO_TEXT = EFI_INVALID_PARAMETER, SIZE = EFI_BUFFER_TOO_SMALL;
    const std::pair<bytes, std::vector<EFI_STATUS>> cases[] = {
        // text, decimal, 32 bits, 64 bits, boolean
        {"", {NO_TEXT, NO_TEXT, SIZE, SIZE, SIZE}},
        {"12345", {NO_TEXT, NO_TEXT, SIZE, SIZE, OK}},
        {utf16(u"7"), {OK, OK, OK, SIZE, OK}},
        {utf16(u"42 "), {OK, NO_TEXT, SIZE, OK, OK}},
    };
    for (const auto &[value, expected] : cases) {
        checked_machine m;
        m.set_variable(*VENDOR, u"v", value);
        EXPECT_EQ((std::vector{efivar_get_str16(VENDOR, u"v", nullptr),
                               efivar_get_uint64_str16(VENDOR, u"v", nullptr),
                               efivar_get_uint32_le(VENDOR, u"v", nullptr),
                               efivar_get_uint64_le(VENDOR, u"v", nullptr),
                               efivar_get_boolean_u8(VENDOR, u"v", nullptr)}),
                  expected);
    }
}

TEST(variables, give_their_values) {
    checked_machine m;
    m.set_variable(*VENDOR, u"unterminated", "4\0002\0"s);
    m.set_variable(*VENDOR, u"off", "\0\1"s);
    uint64_t number = 0;
    EXPECT_EQ(efivar_get_uint64_str16(VENDOR, u"unterminated", &number), EFI_SUCCESS);
    EXPECT_EQ(number, 42U);
    EXPECT_TRUE(efivar_is_true(VENDOR, u"unterminated"));
    EXPECT_FALSE(efivar_is_true(VENDOR, u"off"));

    m.set_variable(EFI_GLOBAL_VARIABLE, u"OsIndicationsSupported", le(0x100000041, 8));
    EXPECT_EQ(read_os_indications_supported(), 0x100000041U);
    m.fail("GetVariable", EFI_DEVICE_ERROR, 2);
    EXPECT_EQ(read_os_indications_supported(), 0U);
}

} // namespace fenrova
