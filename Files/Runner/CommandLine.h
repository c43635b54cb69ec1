// The engine's command line: the settings its switches give, and the
// script-visible parameter list (parameter_count, parameter_string).
//
// The command line is read at the start of every pass of the restart loop.
// It comes either as one text (read word by word, quotes grouping words) or as
// a list of words that are taken as they are (the process argv and the
// relaunch's own list): a word list is never pasted into a text and read again.
//
// The settings go to the options record (Platform/EngineOptions.h); those
// that the runtime core reads are declared with it (Platform/EngineSettings.h:
// "-headless", "-noerrors", "-oldexec", "-output", "-debugoutput",
// "-outputdebugstring"; Platform/Timing.h: "-sleepmargin").
#pragma once

#include "Platform/EngineOptions.h"

// Size of the word buffer: a word keeps at most COMMANDLINE_WORD_SIZE - 1 bytes;
// the rest of a longer word is read and dropped.
constexpr int COMMANDLINE_WORD_SIZE = 4096;

// Reads the text word by word. With a null text only the per-parse resets run
// and the parameter list keeps its entries.
void CommandLine_Parse(const char* text);
// Reads the given words, each one as it is (no quote handling).
void CommandLine_ParseWords(int count, const char* const* words);

// Reads the next word of text from pos into the word buffer, appends it to the
// parameter list and returns the position after it. At the end of the text the
// word is empty and nothing is appended.
const char* CommandLine_NextWord(const char* pos, const char* text);

// The parameter list the reader fills is Platform/EngineOptions.h's.

// Replaces a text setting (one of the texts of g_EngineOptions) by a copy of text, or null.
void CommandLine_SetText(char** setting, const char* text);

// Frees every text setting and the parameter list (process end).
void CommandLine_FreeAll();
