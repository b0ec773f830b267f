// The client's bitmap of the atlas: any bytes as the shared block "MirelAtlas_FileName" a client program created (its
// 44-byte bitmap header, then the pixels), drawn into by both drawing members of an atlas object of a running
// application showing the sample project. A header that does not describe the block is refused (1) with the block
// untouched; one that does is drawn into (0), its header and the bytes beyond its rows untouched, and the same
// header with the rows the other way round gives the same picture with its rows in the other order.
#include "automation/uMirelAtlas.h"
#include "mapwindows/uMapWindow.h"
#include "fuzz/uFuzzApplication.h"
#include "fuzz/uFuzzTarget.h"
#include "platform/uSharedMemory.h"
#include "sample/ProjectFixture.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace atlasblock_fuzz {

TFuzzApplication *Running = nullptr;
ComPtr<TMirelAtlas> Atlas;

// Limits the pictures to what draws quickly; the header's own checks see any size up to this.
constexpr qsizetype MaxBlock = 64 * 1024;

void Setup()
{
    // The sample with its areas and its photo only: the roads' and the labels' sources are removed before it opens
    // (each drawing would read their features again, the most of an input's cost, while the block's checks need
    // only some picture).
    TProjectFixture sample(FuzzFolder() + QStringLiteral("/atlas"), 4, false);
    sample.Build();
    FUZZ_CHECK(QFile::remove(sample.GeoPackage()) && QDir(sample.Block()).removeRecursively());
    Running = new TFuzzApplication(QStringLiteral("/splash 0 ") + sample.ProjectFile());
    FUZZ_CHECK(Running->App->ActiveMapWindow() != nullptr);
    Atlas = ComPtr<TMirelAtlas>(new TMirelAtlas);
}

void Teardown()
{
    Atlas = nullptr;
    delete std::exchange(Running, nullptr);
}

// The block after a drawing member ran on it; the member's answer in Result. The block is the client's, created
// once an input (all its drawings have one size) and held open by the target as the client holds it; the member
// opens it by its name for each drawing, as it does for a client.
QByteArray Drawn(TSharedMemory &Shared, const QByteArray &Block, bool Second, HRESULT &Result)
{
    FUZZ_CHECK(Shared.Size() == Block.size() && Shared.WriteBytes(0, Block));
    const QRectF extent = TProjectFixture::RasterExtent().united(TProjectFixture::RoadsExtent());
    const TAtlasHeader header = TAtlasHeader::Read(Block);
    Result = -1;
    HRESULT hr = S_OK;
    if (Second)
        hr = Atlas->drawActiveMWToDIBits2(0, extent.left(), extent.top(), extent.width(), extent.height(), 0, 0,
                                          header.Width, header.Rows(), 0, 96, 96, Result);
    else
        hr = Atlas->drawActiveMWToDIBits(0, extent.center().y(), extent.center().x(), 0, 0, 0, header.Width,
                                         header.Rows(), Result);
    FUZZ_CHECK(hr == S_OK);
    return Shared.ReadBytes(0, qint32(Block.size()));
}

// The rows of the pixels in the other order.
QByteArray Flipped(const QByteArray &Block, const TAtlasHeader &Header)
{
    QByteArray flipped = Block;
    const qint64 stride = Header.Stride();
    for (qint32 row = 0; row < Header.Rows(); ++row)
        std::memcpy(flipped.data() + 44 + row * stride, Block.constData() + 44 + (Header.Rows() - 1 - row) * stride,
                    size_t(stride));
    return flipped;
}

void Run(const QByteArray &Input)
{
    if (Input.size() > MaxBlock || !Running)
        return;
    // A block shorter than a header is one the client could not have meant: the header's bytes are zero-filled.
    const QByteArray block = Input.size() < 44 ? Input + QByteArray(44 - Input.size(), '\0') : Input;
    const TAtlasHeader header = TAtlasHeader::Read(block);
    const bool fits = header.Fits(block.size());
    struct TEnd {
        ~TEnd() { TFuzzApplication::EndInput(Running->App); }
    } end;
    TSharedMemory shared;
    FUZZ_CHECK(shared.CreateOrOpen(ATLAS_BLOCK_NAME, qint32(block.size())) && shared.Size() == block.size());
    for (const bool second : {false, true}) {
        HRESULT result = -1;
        const QByteArray after = Drawn(shared, block, second, result);
        FUZZ_CHECK(after.size() == block.size());
        if (!fits) {
            FUZZ_CHECK(result == 1 && after == block);
            continue;
        }
        FUZZ_CHECK(second ? result != 1 : result == 0);
        const qint64 end = 44 + header.Stride() * header.Rows();
        FUZZ_CHECK(after.left(44) == block.left(44) && after.mid(end) == block.mid(end));
        // The same picture with the rows the other way round.
        QByteArray other = block;
        qToLittleEndian<qint32>(-header.Height, other.data() + 8);
        HRESULT otherResult = -1;
        const QByteArray otherAfter = Drawn(shared, Flipped(other, header), second, otherResult);
        FUZZ_CHECK(otherResult == result);
        FUZZ_CHECK(Flipped(otherAfter, header).mid(44, end - 44) == after.mid(44, end - 44));
    }
}

} // namespace atlasblock_fuzz

extern const TFuzzTarget FuzzAtlasBlock{"atlasblock", atlasblock_fuzz::Setup, atlasblock_fuzz::Run, atlasblock_fuzz::Teardown};
