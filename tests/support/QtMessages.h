#pragma once

// Qt's own messages (qWarning and the like) recorded while the recorder
// lives, so a test can assert what Qt complained about; each still goes to
// the handler that was there before.

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

namespace testenv {

class QtMessages {
public:
    QtMessages() {
        Current() = this;
        previous_ = qInstallMessageHandler(&Record);
    }
    ~QtMessages() {
        qInstallMessageHandler(previous_);
        Current() = nullptr;
    }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    const std::vector<std::string>& All() const { return texts_; }
    // The messages that contain `part`.
    std::vector<std::string> Containing(const std::string& part) const {
        std::vector<std::string> found;
        for (const std::string& t : texts_)
            if (t.find(part) != std::string::npos)
                found.push_back(t);
        return found;
    }

private:
    static QtMessages*& Current() {
        static QtMessages* current = nullptr;
        return current;
    }
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        QtMessages* self = Current();
        if (!self)
            return;
        self->texts_.push_back(text.toStdString());
        if (self->previous_)
            self->previous_(type, context, text);
    }

    std::vector<std::string> texts_;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace testenv
