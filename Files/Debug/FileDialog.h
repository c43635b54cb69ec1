// The open and save file dialogs: the player types a path into the input box
// (relative paths are taken in the initial folder). The path handed back lives
// in one program-wide buffer of 260 bytes, valid until the next file dialog;
// null means the dialog was cancelled or the path does not fit the buffer.
#pragma once

constexpr int FILE_DIALOG_PATH_SIZE = 260;

// Open: the chosen file must exist.
const char* Dialog_GetOpenFileName(const char* filter, const char* defaultName, const char* folder, const char* title);
// Save: a name without an extension takes the filter's default extension.
const char* Dialog_GetSaveFileName(const char* filter, const char* defaultName, const char* folder, const char* title);
// The default extension of a filter: the text after the first '.' that
// follows the first '|', up to the next '|' ("Text|*.txt" gives "txt").
const char* FileDialog_DefaultExtension(const char* filter, char* out, int size);
