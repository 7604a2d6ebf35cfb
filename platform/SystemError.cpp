#include "platform/SystemError.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace platform {
namespace {

const char* RussianReason(int e) {
    switch (e) {
        case ENOENT:
            return "файл или папка не найдены";
        case EACCES:
            return "нет прав доступа";
        case EPERM:
            return "операция не разрешена";
        case ENOSPC:
            return "диск заполнен";
        case EDQUOT:
            return "превышена дисковая квота";
        case EROFS:
            return "файловая система только для чтения";
        case ENAMETOOLONG:
            return "слишком длинное имя файла";
        case EEXIST:
            return "файл уже существует";
        case EISDIR:
            return "это папка, а не файл";
        case ENOTDIR:
            return "часть пути не является папкой";
        case EBUSY:
            return "файл занят";
        case ETXTBSY:
            return "файл занят";
        case EIO:
            return "ошибка ввода-вывода";
        case ELOOP:
            return "символические ссылки образуют петлю";
        case EFBIG:
            return "файл слишком большой";
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case ENOMEM:
            return "недостаточно памяти";
        case EXDEV:
            return "файл находится на другом диске";
        case EINVAL:
            return "недопустимое имя или значение";
        case ENXIO:
        case ENODEV:
            return "устройство недоступно";
        case EAGAIN:
            return "ресурс временно недоступен";
        case EINTR:
            return "операция прервана";
        case ENOTEMPTY:
            return "папка не пуста";
        case EBADF:
            return "файл не открыт";
        default:
            return nullptr;
    }
}

// The English text of an error number, whatever the program's locale.
std::string EnglishText(int e) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c ? strerror_l(e, c) : std::string();
}

// "reason (what, detail)".
std::string WithParenthesis(std::string_view reason, std::string_view what,
                            std::string_view detail) {
    std::string text(reason);
    text.append(" (").append(what);
    if (!detail.empty())
        text.append(", ").append(detail);
    return text + ")";
}

}  // namespace

std::string SystemErrorText(int e, std::string_view detail) {
    if (const char* reason = RussianReason(e))
        return ReasonWithToken(reason, e, detail);
    return WithParenthesis("системная ошибка " + std::to_string(e), EnglishText(e), detail);
}

std::string ReasonWithToken(std::string_view reason, int e, std::string_view detail) {
    const char* name = strerrorname_np(e);
    return WithParenthesis(reason, name ? name : std::to_string(e), detail);
}

std::string RussianErrorText(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' '))
        trimmed.pop_back();
    if (trimmed.empty())
        return text;
    for (int e = 1; e < 134; ++e)
        // The text may come in English or in the locale's words.
        if (RussianReason(e) && (EnglishText(e) == trimmed || std::strerror(e) == trimmed))
            return SystemErrorText(e);
    return text;
}

}  // namespace platform
