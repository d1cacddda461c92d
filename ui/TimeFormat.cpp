// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimeFormat.h"

#include <QList>

namespace zrv {

namespace {

// One piece of a Qt date-time format: a quoted literal (kept as written), a run of one pattern letter,
// or a single other character.
struct Piece
{
    enum Kind { Quoted, Letters, Other } kind;
    QString text;
};

QList<Piece> split(const QString& format)
{
    QList<Piece> pieces;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        qsizetype end = i + 1;
        Piece::Kind kind = Piece::Other;
        if (c == u'\'') {
            kind = Piece::Quoted;
            // '' inside quotes is a quote character; an unclosed quote runs to the end, as Qt reads it.
            while (end < format.size()) {
                if (format.at(end) == u'\'') {
                    if (end + 1 < format.size() && format.at(end + 1) == u'\'') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else if (c.isLetter()) {
            kind = Piece::Letters;
            while (end < format.size() && format.at(end) == c)
                ++end;
        }
        pieces.append({ kind, format.mid(i, end - i) });
        i = end;
    }
    return pieces;
}

// What joined the zone (or a dropped AM/PM word) to the time: spaces, commas and the brackets around it
// ("h:mm:ss AP, t", "HH:mm:ss (t)", "APh:mm:ss [t]", "t HH:mm:ss"). A full stop is not among them: after a
// literal it is an abbreviation mark ("H:mm:ss 'ч'.").
bool isZoneJoiner(const Piece& piece)
{
    if (piece.kind != Piece::Other)
        return false;
    const QChar c = piece.text.at(0);
    return c.isSpace() || c == u',' || c == u';' || c == u'(' || c == u')' || c == u'[' || c == u']'
        || c == u'\u060C' /* Arabic comma */ || c == u'\uFF0C' /* fullwidth comma */;
}

} // namespace

QString longTimeFormat(const QLocale& locale)
{
    QList<Piece> pieces = split(locale.timeFormat(QLocale::LongFormat));
    for (qsizetype i = 0; i < pieces.size();) {
        if (pieces.at(i).kind != Piece::Letters || pieces.at(i).text.at(0) != u't') {
            ++i;
            continue;
        }
        // The zone goes with the joiners after it; at the end of the format, with those before it too.
        qsizetype end = i + 1;
        while (end < pieces.size() && isZoneJoiner(pieces.at(end)))
            ++end;
        qsizetype begin = i;
        if (end == pieces.size()) {
            while (begin > 0 && isZoneJoiner(pieces.at(begin - 1)))
                --begin;
        }
        pieces.remove(begin, end - begin);
        i = begin;
    }
    // Qt 6.4 misreads an AM/PM word at the start of the text when the locale's two words differ in length:
    // it reads past the end of its buffer (Ewe, Ghana) or refuses the text (Assamese, Bodo). There the clock
    // goes to 24 hours, the rest of the format as the locale has it.
    const bool amPmFirst = !pieces.isEmpty() && pieces.first().kind == Piece::Letters
        && (pieces.first().text.at(0) == u'A' || pieces.first().text.at(0) == u'a');
    if (amPmFirst && locale.amText().size() != locale.pmText().size()) {
        qsizetype end = 1;
        if (end < pieces.size() && pieces.at(end).kind == Piece::Letters
            && (pieces.at(end).text.at(0) == u'P' || pieces.at(end).text.at(0) == u'p'))
            ++end;
        while (end < pieces.size() && isZoneJoiner(pieces.at(end)))
            ++end;
        pieces.remove(0, end);
        for (Piece& piece : pieces) {
            if (piece.kind == Piece::Letters && piece.text.at(0) == u'h')
                piece.text.fill(u'H');
        }
    }
    QString result;
    for (const Piece& piece : pieces)
        result += piece.text;
    return result.simplified();
}

std::optional<QTime> normaliseTime(const QTime& time, const QLocale& locale, QString* text)
{
    const QString format = longTimeFormat(locale);
    const QString shown = locale.toString(time, format);
    if (text)
        *text = shown;
    const QTime parsed = locale.toTime(shown, format);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace zrv
