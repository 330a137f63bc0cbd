// SPDX-License-Identifier: Zlib
// Small TGA files built field by field.
#include "TgaFixture.h"

// Lays out a fixture's fields as the bytes of a TGA file: Header puts the 18 fixed bytes in file
// order, with PutU16 for the two-byte ones, and Whole appends the rest.
void PutU16(Bytes& bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

Bytes TgaFixture::Header() const
{
    Bytes bytes = {idLength, colorMapType, imageType};
    PutU16(bytes, colorMapStart);
    PutU16(bytes, colorMapLength);
    bytes.push_back(colorMapDepth);
    PutU16(bytes, 0);
    PutU16(bytes, 0);
    PutU16(bytes, width);
    PutU16(bytes, height);
    bytes.push_back(pixelDepth);
    bytes.push_back(descriptor);
    return bytes;
}

Bytes TgaFixture::Whole() const
{
    // Sizes are not checked against the header's fields, so a fixture can be cut short.
    Bytes bytes = Header();
    bytes.insert(bytes.end(), id.begin(), id.end());
    bytes.insert(bytes.end(), colorMap.begin(), colorMap.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}
