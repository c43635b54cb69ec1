/*
 * Meets the relaunch's call with an empty body, changing nothing.
 */
#include "Files/Stubs/ErrorReportStub.h"

void Error_ClearEndedByError() {}
