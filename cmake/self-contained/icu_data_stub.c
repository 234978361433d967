/* An empty ICU common-data package, linked in place of libicudata in the self-contained build.
 *
 * What the programs ask of ICU (white space, alphabetic and number properties, lower-casing
 * with the root locale) is answered from the property and case tables compiled into libicuuc;
 * nothing opens a data item. libicuuc still refers to the data package's entry point, so this
 * supplies one: a valid header and a table of contents with no entries. A lookup would fail
 * with U_MISSING_RESOURCE_ERROR, which the callers already treat as "no answer". */
#include <stdint.h>
#include <unicode/udata.h>
#include <unicode/utypes.h>

struct orvel_icu_empty_package {
  uint16_t header_size; /* the layout of a common-data header: size, two magic bytes, info */
  uint8_t magic1;
  uint8_t magic2;
  UDataInfo info;
  char padding[8];
  uint32_t count; /* entries in the table of contents */
  uint32_t reserved;
};

U_CAPI const struct orvel_icu_empty_package U_ICUDATA_ENTRY_POINT = {
    32,
    0xda,
    0x27,
    {
        sizeof(UDataInfo),
        0,
        U_IS_BIG_ENDIAN,
        U_CHARSET_FAMILY,
        U_SIZEOF_UCHAR,
        0,
        {0x54, 0x6f, 0x43, 0x50}, /* "ToCP": a table of contents by name */
        {1, 0, 0, 0},
        {0, 0, 0, 0},
    },
    {0},
    0,
    0,
};
