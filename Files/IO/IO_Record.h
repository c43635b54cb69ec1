// Recording and playback of input: with "-record" every update writes the
// frame's keyboard and mouse state as one record to a file; with "-playback"
// each update reads one record in place of the window input.
#pragma once

// Opens the file named on the command line (playback wins over recording).
// A file that cannot be opened is reported; live input then goes on.
void IO_RecordOpen();
void IO_RecordClose();
bool IO_PlaybackActive();
bool IO_RecordActive();
// Writes the frame state as one record and flushes (recording only).
void IO_RecordWrite();
// Applies the next whole record to the frame state; at the end of the file,
// or when only part of a record is left, nothing is applied.
void IO_PlaybackRead();
