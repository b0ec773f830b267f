// The frames of the message bus, as another process's connection delivers them: any bytes, arriving in pieces of
// any size, must be judged incomplete, complete or invalid without reading past what arrived; once invalid, more
// bytes never make them valid; a complete frame is exactly the frame its name and parameters encode to. Any name
// the bus may send comes back unchanged.
#include "fuzz/uFuzzTarget.h"
#include "platform/uMessageBus.h"

#include <algorithm>

namespace busframe_fuzz {

constexpr int MaxFrameSize = 4 + 1 + 2 + 256 + 8 + 8;

TBusFrameState Decode(const QByteArray &Data, QString &Name, WPARAM &WParam, LPARAM &LParam)
{
    // A copy of exactly what arrived, so that the sanitizer sees any read beyond it.
    const QByteArray exact(Data.constData(), Data.size());
    return DecodeBusFrame(exact, &Name, &WParam, &LParam);
}

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.isEmpty() || Input.size() > 4096)
        return;
    // The first byte sets the size of the pieces the connection delivers, the rest is the connection's data.
    const int piece = 1 + quint8(Input[0]) % 64;
    const QByteArray stream = Input.mid(1);
    QByteArray arrived;
    bool invalid = false;
    for (qsizetype at = 0; at < stream.size() && arrived.size() <= MaxFrameSize;) {
        const qsizetype take = std::min({qsizetype(piece), stream.size() - at, qsizetype(MaxFrameSize + 1) - arrived.size()});
        arrived += stream.mid(at, take);
        at += take;
        QString name;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        const TBusFrameState state = Decode(arrived, name, wParam, lParam);
        if (invalid) {
            FUZZ_CHECK(state == TBusFrameState::Invalid);
            continue;
        }
        if (state == TBusFrameState::Invalid) {
            invalid = true;
        } else if (state == TBusFrameState::Complete) {
            FUZZ_CHECK(!name.isEmpty() && !name.contains(QChar(0)));
            FUZZ_CHECK(EncodeBusFrame(name.toUtf8(), wParam, lParam) == arrived);
        }
    }
    // The data taken as a name: every name of 1 to 256 bytes of UTF-8 without NUL travels unchanged.
    const QByteArray utf8 = stream.left(256);
    const QString name = QString::fromUtf8(utf8);
    if (!utf8.isEmpty() && !utf8.contains('\0') && name.toUtf8() == utf8) {
        QString back;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        const WPARAM w = WPARAM(quint64(quint8(Input[0])) << 56 | quint64(utf8.size()));
        const LPARAM l = -LPARAM(utf8.size());
        FUZZ_CHECK(Decode(EncodeBusFrame(utf8, w, l), back, wParam, lParam) == TBusFrameState::Complete);
        FUZZ_CHECK(back == name && wParam == w && lParam == l);
    }
}

} // namespace busframe_fuzz

extern const TFuzzTarget FuzzBusFrame{"busframe", busframe_fuzz::Setup, busframe_fuzz::Run};
