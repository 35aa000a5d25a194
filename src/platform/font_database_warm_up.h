#pragma once

#include <thread>

// Reads the system's font list on a thread of its own while the UI thread
// builds the window. Reading it (fontconfig's configuration and cache, then
// every face registered with Qt) is the largest part of what showing the first
// text costs, and Qt's font database is shared by all threads behind its own
// lock: the UI thread's first text waits for the read if it is still running
// rather than making it again. The font engines a thread opens stay with that
// thread, so only the shared part is done here.
//
// One lives in main() right after the application object; its destructor
// waits for the thread, which must end before the application object does.
class FontDatabaseWarmUp {
public:
    // After the list, the application font is matched once: the fallback
    // families found for it are shared too.
    FontDatabaseWarmUp();
    ~FontDatabaseWarmUp();

    FontDatabaseWarmUp(const FontDatabaseWarmUp&) = delete;
    FontDatabaseWarmUp& operator=(const FontDatabaseWarmUp&) = delete;

    // Waits until the read is done (tests; quitting).
    void wait();

private:
    std::thread _thread;
};
