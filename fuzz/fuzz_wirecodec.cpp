// The message decoder on arbitrary streams: the result does not depend on how the stream
// is cut into pieces, and two encoded fields decode to themselves.

#include "net/wirecodec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

namespace {

struct Decoded {
    wire::MessageDecoder::Status status;
    qsizetype consumed;
    wire::MessageDecoder::Status finished;
    QByteArray sender;
    QByteArray text;

    friend bool operator==(const Decoded &, const Decoded &) = default;
};

void check(bool condition) {
    if (!condition)
        std::abort();
}

// Feeds the stream in pieces of the given sizes (the rest in one last piece), as the
// listener does: the bytes after the message stay unconsumed.
Decoded decode(QByteArrayView stream, const std::vector<qsizetype> &pieces) {
    wire::MessageDecoder decoder;
    qsizetype pos = 0;
    qsizetype consumed = 0;
    auto feed = [&](qsizetype size) {
        const auto result = decoder.feed(stream.sliced(pos, size));
        check(result.consumed >= 0 && result.consumed <= size);
        check(result.status == decoder.status());
        // Only a finished message leaves bytes of a piece unconsumed.
        if (result.status == wire::MessageDecoder::Status::NeedMore)
            check(result.consumed == size);
        consumed += result.consumed;
        pos += size;
    };
    for (qsizetype size : pieces) {
        if (decoder.status() != wire::MessageDecoder::Status::NeedMore)
            break;
        feed(std::min(size, stream.size() - pos));
    }
    if (decoder.status() == wire::MessageDecoder::Status::NeedMore && pos < stream.size())
        feed(stream.size() - pos);
    const auto status = decoder.status();
    const auto finished = decoder.finish();
    check(finished != wire::MessageDecoder::Status::NeedMore);
    check(status == wire::MessageDecoder::Status::NeedMore || finished == status);
    check(decoder.sender().size() <= wire::MaxFieldBytes &&
          decoder.text().size() <= wire::MaxFieldBytes);
    return {status, consumed, finished, decoder.sender(), decoder.text()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<qsizetype> pieces;
    for (int n = input.ConsumeIntegralInRange(0, 16); n > 0; --n)
        pieces.push_back(input.ConsumeIntegralInRange<qsizetype>(0, 64));
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArrayView stream(rest.data(), qsizetype(rest.size()));

    // Any stream: whole or in pieces, the same outcome.
    const Decoded whole = decode(stream, {});
    check(decode(stream, pieces) == whole);
    std::vector<qsizetype> bytewise(std::size_t(stream.size()), 1);
    check(decode(stream, bytewise) == whole);

    // The same bytes as two fields: encoded and decoded, they come back, and what follows
    // them is left for the caller.
    const qsizetype split =
        stream.isEmpty() ? 0 : qsizetype(uint8_t(stream[0])) % (stream.size() + 1);
    const QByteArrayView sender =
        stream.first(split).first(std::min<qsizetype>(split, wire::MaxFieldBytes));
    const QByteArrayView text =
        stream.sliced(split).first(std::min<qsizetype>(stream.size() - split, wire::MaxFieldBytes));
    const QByteArray message = wire::encodeField(sender) + wire::encodeField(text);
    check(wire::parseCount(QByteArrayView(message).first(wire::CountBytes)) == int(sender.size()));
    const QByteArray withTrailer =
        message + stream.first(std::min<qsizetype>(4, stream.size())).toByteArray();
    for (const auto &cut : {std::vector<qsizetype>{}, pieces}) {
        const Decoded back = decode(withTrailer, cut);
        check(back.status == wire::MessageDecoder::Status::Complete);
        check(back.consumed == message.size());
        check(back.sender == sender && back.text == text);
    }
    return 0;
}
