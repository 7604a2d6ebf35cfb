/*
 * Builds the crater report page as UTF-8 lines ending in CR LF, then converts the whole page to
 * Windows-1251. User text goes through EscapeHtml, and numbers go through formatters that use a
 * point whatever the locale. MakeCraterReport refuses a crater with no accepted radius or depth,
 * builds the page with the data folder's pictures and writes it atomically to the given path.
 */
#include "crater/CraterReport.h"

#include "model/NumberFormat.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace {

// Up to 6 significant digits, trailing zeros dropped, as a stream writes a
// double by default; but always with a point, whatever the user's locale.
std::string DefaultNumber(double value) {
    return platform::FormatGeneral(value, 6);
}

// Photo titles and soil names are plain text, not markup.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Only these four characters are replaced; an apostrophe passes through unchanged, and every
    // attribute written on this page is double-quoted.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    // The page is Windows-1251: other characters as references.
    return platform::CharRefsOutsideCp1251(out);
}

std::string Cell(const std::string& value) {
    return "<td><div align=\"center\">" + value + "</div></td>";
}

}  // namespace

std::string CraterPictureName(std::size_t layerCount) {
    return layerCount > 1 ? "voronka2.jpg" : "voronka1.jpg";
}

std::string CraterReportHtml(const CraterReportInput& in, const std::string& pictureFolder) {
    const std::size_t layerCount = in.layers.size();
    // Carries the rest of the img tag after the opening src quote: the escaped path, the closing
    // quote, the size of the chosen picture (512 by 214 for several layers, 376 by 162 for one)
    // and the paragraph end.
    const std::string picture = EscapeHtml(pictureFolder + CraterPictureName(layerCount)) +
                                (layerCount > 1 ? "\" width=\"512\" height=\"214\"></p>"
                                                : "\" width=\"376\" height=\"162\"></p>");

    std::string text;
    // Every line gets CR LF; the text stays UTF-8 until the final conversion.
    auto line = [&text](const std::string& s) {
        text += s;
        text += "\r\n";
    };
    line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
    line("<html>");
    line("<head>");
    line("<title>Параметры воронки</title>");
    line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">");
    line("</head>");
    line("<body bgcolor=\"#FFFFFF\">");
    line("<p align=\"center\"><font size=\"5\">Воронка №" + FormatInt(in.number) + " </font></p>");
    line("<p align=\"center\"><font size=\"4\"><font size=\"4\">Снимки: " + EscapeHtml(in.photos) +
         "</font></font></p>");
    line("<hr>");
    line("<p align=\"center\"><img src=\"" + picture);
    // Computed values are rounded to three decimals before the six-digit formatting, so 2.71828
    // shows as 2.718; accepted values are shown as stored.
    line("<p align=\"center\"><font size=\"4\"><strong>Радиус R</strong>: расчетный - " +
         DefaultNumber(RoundTo3Decimals(in.computedRadius)) + "м, принятый- " +
         DefaultNumber(in.acceptedRadius) + "м.</font></p>");
    line("<div align=\"center\">");
    line("<p><font size=\"4\"><strong>Глубина Z</strong>: расчетная - " +
         DefaultNumber(RoundTo3Decimals(in.computedDepth)) + "м, принятая - " +
         DefaultNumber(in.acceptedDepth) + "м.</font></p>");
    line("<p><font size=\"4\"><strong>Количество слоев</strong>: " +
         platform::FormatUnsigned(layerCount) + ".</font></p>");
    line("<table width=\"90%\" border=\"1\">");
    line("<tr> ");
    line("<td width=\"5%\"><div align=\"center\">№</div></td>");
    line(
        "<td width=\"10%\"><div align=\"center\"><font size=\"3\">Высота слоя, "
        "м</font></div></td>");
    line("<td width=\"54%\"><div align=\"center\">Тип грунта</div></td>");
    line("<td width=\"9%\"><div align=\"center\">Мерзлый</div></td>");
    line("<td width=\"22%\"><div align=\"center\">Уд.расход ВВ, кг/м^3</div></td>");
    line("</tr>");
    for (std::size_t i = 0; i < layerCount; ++i) {
        const CraterReportLayer& layer = in.layers[i];
        // The input holds consumption without the frozen factor, so it is applied here: 0.8 kg/m^3
        // in frozen ground shows as 1.2.
        const double q = layer.frozen ? layer.consumption * kFrozenGroundFactor : layer.consumption;
        line("<tr> ");
        line(Cell(platform::FormatUnsigned(i + 1)));
        line(Cell(DefaultNumber(layer.height)));
        line(Cell(EscapeHtml(layer.soilName)));
        line(Cell(layer.frozen ? "да" : "нет"));
        line(Cell(DefaultNumber(q)));
        line("</tr>");
    }
    line("</table>");
    // Without a solution the charge value is left out, but the charge depth is still given.
    if (in.solved)
        line("<p><font size=\"4\">Вес сосредоточенного заряда C = " + FormatFixed(in.charge, 3) +
             " кг при глубине заложения h = " + FormatFixed(in.chargeDepth, 3) + " м.</font></p>");
    else
        line(
            "<p><font size=\"4\">Вес сосредоточенного заряда C: решение отсутствует при глубине "
            "заложения h = " +
            FormatFixed(in.chargeDepth, 3) + " м.</font></p>");
    // Volume and perimeter are shown whether or not C is a solution.
    line("<p><font size=\"4\">Объем выброшенного грунта V = " + FormatFixed(in.volume, 3) +
         " м^3.</font></p>");
    line("<p><font size=\"4\">Периметр воронки P = " + FormatFixed(in.perimeter, 3) +
         " м.</font></p>");
    line("<hr>");
    line("</div>");
    line("</body>");
    line("</html>");
    // Converted in one step; user text outside the code page was already turned into character
    // references by EscapeHtml.
    return platform::Utf8ToCp1251(text);
}

std::string CraterReportPath() {
    return platform::HomeFolder() + "report.htm";
}

bool MakeCraterReport(const CraterReportInput& input, const std::string& path) {
    // Exactly zero radius or depth counts as no data: only the message is shown and no file is
    // touched.
    if (input.acceptedRadius == 0 || input.acceptedDepth == 0) {
        platform::ShowMessage("Нет данных");
        return false;
    }
    // The old report is replaced only by a whole new one (a link keeps
    // pointing at it); when the save fails nothing is opened, so the old
    // one never passes for the new.
    std::string error;
    // The picture src is the data folder's path plus the picture name, not a path relative to the
    // report.
    if (platform::WriteFileAtomic(path, CraterReportHtml(input, platform::DataFolder()), &error))
        return true;
    // Shows the writer's own error text; the file at path stays as it was.
    platform::ShowMessage(error, platform::MsgButtons::Ok, platform::MsgIcon::Error);
    return false;
}
