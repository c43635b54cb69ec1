// Text and binary file handles and the whole-file built-ins.
#pragma once

// Registers file_text_*, file_bin_*, file_open_* and the whole-file built-ins
// after clearing both handle tables.
void FileHandles_RegisterFunctions();
// Drops every open handle unwritten (tests, re-registration).
void FileHandles_Reset();
// Engine shutdown: binary handles are written and closed; text handles are not written.
void File_CloseAll();
