/*
 * Works out what identifies a sent lot and whether a lot found on the exchange holds it.
 * NamedPositions splits the flat name/value array into one map per position. LotFingerprint hashes
 * the sent arrays into a SHA-256 hex string. CompareFiledLot picks the fields both sides name,
 * turns each value into a canonical text and compares the positions as sorted lists.
 */
#include "store/LotContent.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tramelo::store {

namespace {

// Matched against the lower-case keys of the sent positions, so the names are lower case too. The
// set is built once, on first call.
const QSet<QString> &notCompared()
{
    static const QSet<QString> names = {
        QStringLiteral("id_good"),        QStringLiteral("add_good"),          QStringLiteral("num_lot"),
        QStringLiteral("id_session"),     QStringLiteral("id_trader"),         QStringLiteral("id_saler"),
        QStringLiteral("id_stat_group"),  QStringLiteral("id_type_market"),    QStringLiteral("id_firm_branch"),
        QStringLiteral("sort"),           QStringLiteral("base_good"),         QStringLiteral("precision"),
        QStringLiteral("analog"),         QStringLiteral("sum_nds"),           QStringLiteral("price_with_nds"),
        QStringLiteral("price_without_nds"), QStringLiteral("price_step"),     QStringLiteral("is_trade_analogues"),
        QStringLiteral("name_group"),     QStringLiteral("reason_rejection"),  QStringLiteral("name_trader"),
        QStringLiteral("name_saler"),     QStringLiteral("name_client"),       QStringLiteral("name_fclient"),
    };
    return names;
}

// A number written with a decimal comma or point, no grouping.
bool readNumber(const QString &text, double *out)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    for (const QChar ch : t) {
        if (!(ch.isDigit() || ch == QLatin1Char('.') || ch == QLatin1Char('-') || ch == QLatin1Char('+')))
            return false;
    }
    bool ok = false;
    *out = t.toDouble(&ok);
    return ok && std::isfinite(*out);
}

// A number gets a "#" prefix and 15 significant digits, so "2400,50", "2400.5" and the double
// 2400.5 all become "#2400.5". Any other text has its runs of blanks made one, so "a  b" equals "a
// b".
QString canonical(const QString &text)
{
    double d = 0;
    if (readNumber(text, &d))
        return QStringLiteral("#") + QString::number(d, 'g', 15);
    return text.simplified();
}

// Null gives an empty string, which compares equal to an empty or blank text. A double goes
// straight to the numeric form; any other type is turned to text first, so an integer 5 becomes
// "#5".
QString canonical(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QStringLiteral("#") + QString::number(v.toDouble(), 'g', 15);
    return canonical(v.toString());
}

} // namespace

// Values sit at odd indices of dataArr. With F = 2 names and 8 elements there are 2 positions, and
// position 1, field 0 takes element 2*(1*2+0)+1 = 5. Elements short of a whole position are
// dropped, and the given names, not those inside dataArr, become the keys.
QList<NamedPosition> NamedPositions(const QStringList &names, const QStringList &dataArr)
{
    QList<NamedPosition> out;
    const qsizetype F = names.size();
    if (F == 0)
        return out;
    const qsizetype P = dataArr.size() / (2 * F);
    for (qsizetype p = 0; p < P; ++p) {
        NamedPosition pos;
        for (qsizetype c = 0; c < F; ++c)
            pos.insert(names[c].toLower(), dataArr.value(2 * (p * F + c) + 1));
        out.append(pos);
    }
    return out;
}

// Each piece is followed by a 0x1f byte, so "ab","c" and "a","bc" hash differently. A pair's name
// from names (by its place in a block of F pairs) serves only to skip id_good; what is hashed is
// the name and value as they stand in dataArr. The "terms" marker keeps the payment terms apart
// from the positions.
QString LotFingerprint(int bidType, const QStringList &names, const QStringList &dataArr, const QStringList &uslPostArr)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    const auto add = [&h](const QString &s) {
        h.addData(s.toUtf8());
        h.addData(QByteArrayView("\x1f", 1));
    };
    add(QString::number(bidType));
    const qsizetype F = names.size();
    // i + 1 < size leaves out a trailing element that has no pair.
    for (qsizetype i = 0; i + 1 < dataArr.size(); i += 2) {
        const QString name = F > 0 ? names.value((i / 2) % F).toLower() : QString();
        if (name == QLatin1String("id_good"))
            continue;
        add(dataArr[i]);
        add(dataArr[i + 1]);
    }
    add(QStringLiteral("terms"));
    for (const QString &t : uslPostArr)
        add(t);
    return QString::fromLatin1(h.result().toHex());
}

ContentMatch CompareFiledLot(const QList<NamedPosition> &sent, const QList<QHash<QString, QVariant>> &filed)
{
    ContentMatch m;
    // Either side empty leaves decidable false, so no match is claimed.
    if (sent.isEmpty() || filed.isEmpty())
        return m;
    QHash<QString, QString> filedNames; // lower case -> as the view names it
    // Only the first filed row's keys decide which names the view has, and only the first sent
    // position's keys decide which names were sent.
    for (auto it = filed.first().cbegin(); it != filed.first().cend(); ++it)
        filedNames.insert(it.key().toLower(), it.key());
    for (auto it = sent.first().cbegin(); it != sent.first().cend(); ++it) {
        if (filedNames.contains(it.key()) && !notCompared().contains(it.key()))
            m.compared.append(it.key());
    }
    // Sorted so compared has a fixed order, and both sides build their parts in that same order.
    std::sort(m.compared.begin(), m.compared.end());
    m.decidable = m.compared.size() >= kMinComparedFields;
    // A different count of positions cannot be the same lot; decidable stays true with same false.
    if (!m.decidable || sent.size() != filed.size())
        return m;

    // A change of a filed lot keeps its number.
    const QString sentNumber = sent.first().value(QStringLiteral("num_lot")).trimmed();
    // Checked only when a number was sent and the view has a num_lot column; "15" sent and 15
    // filed both become "#15".
    if (!sentNumber.isEmpty() && filedNames.contains(QStringLiteral("num_lot"))) {
        const QVariant filedNumber = filed.first().value(filedNames.value(QStringLiteral("num_lot")));
        if (canonical(filedNumber) != canonical(sentNumber))
            return m;
    }
    // Each position becomes one string of its compared values. Sorting both lists compares them as
    // multisets: sub-lots may come in any order, but repeated positions must repeat equally often.
    QStringList a, b;
    for (const NamedPosition &p : sent) {
        QStringList parts;
        for (const QString &name : std::as_const(m.compared))
            parts.append(canonical(p.value(name)));
        a.append(parts.join(QChar(0x1f)));
    }
    for (const auto &row : filed) {
        QStringList parts;
        for (const QString &name : std::as_const(m.compared))
            parts.append(canonical(row.value(filedNames.value(name))));
        b.append(parts.join(QChar(0x1f)));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    m.same = a == b;
    return m;
}

} // namespace tramelo::store
