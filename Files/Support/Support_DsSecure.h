// Secure ds maps: a map stored as the Base64 of its JSON text behind an
// 80-character header made from the machine's device identifier, so that the
// stored form loads only on the machine that wrote it. The header binds the
// data to the machine: it is neither encryption nor a check of the payload.
//
// Stored form: 80 lowercase hexadecimal characters, then the Base64 text of
// the JSON text and its terminating zero byte (no terminator after it).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t DS_SECURE_HEADER_SIZE = 80;

// The machine header: a new memory-manager text of 80 characters and a
// terminator. The first form reads the identifier (OS_GetInfo).
char* DsSecure_BuildHeader();
char* DsSecure_BuildHeaderFor(const char* identifier);
// True when the first 80 characters of the data are this machine's header
// (compared in ten pieces of eight; a zero byte in the data ends it).
bool DsSecure_CheckHeader(const char* data);

// The stored form of the map (the text of "{ }" for an index that names no
// map): a new memory-manager block of *size bytes.
char* DsSecure_Encode(int32_t map, size_t* size);
// A new map from stored data of `size` bytes: its index, or -1 when the data
// is shorter than the header, the header is another machine's, or the
// payload is not a JSON object.
int32_t DsSecure_Decode(const char* data, size_t size);
