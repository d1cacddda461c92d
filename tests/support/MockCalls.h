// SPDX-License-Identifier: GPL-3.0-or-later
// Reads python3-dbusmock's answer to GetMethodCalls: the arguments of each call, D-Bus variants unwrapped.
#pragma once

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QVariant>

namespace zrv::test {

// Walks the reply's first argument as an array of (timestamp, arguments) structures and returns
// one argument list per logged call, in array order; an error reply or one with no arguments gives
// an empty list.
inline QList<QVariantList> methodCallArguments(const QDBusMessage& reply)
{
    QList<QVariantList> result;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong timestamp = 0;
        QVariantList arguments;
        list.beginStructure();
        // The timestamp is read only to get past it to the arguments.
        list >> timestamp >> arguments;
        list.endStructure();
        for (QVariant& argument : arguments) {
            // Only one level of variant wrapping is removed.
            if (argument.canConvert<QDBusVariant>())
                argument = argument.value<QDBusVariant>().variant();
        }
        result.append(arguments);
    }
    list.endArray();
    return result;
}

} // namespace zrv::test
