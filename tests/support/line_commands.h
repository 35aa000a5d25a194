#pragma once

// A test program driven by a client over its standard input and output, one
// command or answer a line, read while the event loop runs.

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <QTextStream>

#include <unistd.h>

#include <cstdio>
#include <functional>

class LineCommands {
public:
    // `onCommand` gets each line read, trimmed; `onEnd` is called once input ends.
    LineCommands(std::function<void(const QByteArray&)> onCommand, std::function<void()> onEnd)
        : _onCommand(std::move(onCommand)),
          _onEnd(std::move(onEnd)),
          _in(STDIN_FILENO, QSocketNotifier::Read),
          _out(stdout) {
        QObject::connect(&_in, &QSocketNotifier::activated, [this] { _read(); });
    }

    void say(const QString& line) {
        _out << line << '\n';
        _out.flush();
    }

private:
    void _read() {
        char buffer[4096];
        const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (read <= 0) {
            _in.setEnabled(false);
            _onEnd();
            return;
        }
        _pending += QByteArray(buffer, int(read));
        int end;
        while ((end = _pending.indexOf('\n')) >= 0) {
            const QByteArray command = _pending.left(end).trimmed();
            _pending.remove(0, end + 1);
            _onCommand(command);
        }
    }

    std::function<void(const QByteArray&)> _onCommand;
    std::function<void()> _onEnd;
    QSocketNotifier _in;
    QTextStream _out;
    QByteArray _pending;
};
