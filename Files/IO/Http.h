// HTTP requests as the asynchronous phase sees them.
#pragma once

// Finished HTTP worker threads complete their requests (start of the
// asynchronous phase, main thread).
void Http_ReapThreads();
