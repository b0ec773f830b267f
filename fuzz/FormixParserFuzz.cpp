// The Formix expression parser and evaluator: any text must either compile or fail with one of
// the parser's codes at a place inside the text (or just after its end), without a crash, a hang, a stack overflow
// or a memory error; a compiled form must evaluate over a record of values and over one of nulls.
#include "fuzz/uFuzzTarget.h"
#include "outside/uFormixProgram.h"

namespace formixparser_fuzz {

// Columns by their first letter: I integer, D double, T text, B boolean, W date; names starting with X are not
// known; any other has no type (an outside table).
HRESULT Schema(const TFormixColumnRef &ref, TFormixType &type, QString &name)
{
    if (!ref.Model.isEmpty())
        return FORMIX_E_MODEL;
    name = ref.Name;
    switch (ref.Name.isEmpty() ? 0 : ref.Name.at(0).toUpper().unicode()) {
    case 'I': type = TFormixType::Integer; break;
    case 'D': type = TFormixType::Double; break;
    case 'T': type = TFormixType::Text; break;
    case 'B': type = TFormixType::Boolean; break;
    case 'W': type = TFormixType::Date; break;
    case 'X': return FORMIX_E_COLUMN;
    default: type = TFormixType::Any; break;
    }
    return S_OK;
}

class TRecord : public IFormixRecord {
public:
    bool Nulls = false;
    const TFormixProgram *Program = nullptr;
    TFormixValue Column(qint32 slot) override
    {
        if (Nulls || slot < 0 || slot >= Program->Columns().size())
            return {};
        const QString &name = Program->Columns()[slot];
        switch (name.isEmpty() ? 0 : name.at(0).toUpper().unicode()) {
        case 'I': return TFormixValue::Integer(-9223372036854775807LL);
        case 'D': return TFormixValue::Double(-0.5);
        case 'B': return TFormixValue::Boolean(true);
        case 'W': return TFormixValue::Date(45000.25);
        default: return TFormixValue::Text(QStringLiteral("a%_'b"));
        }
    }
    bool Measure(TFormixMeasure, double &value) override
    {
        value = 1e308;
        return !Nulls;
    }
};

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 16)
        return;
    const QString text = QString::fromUtf8(Input);
    TFormixError error;
    const TFormixProgramPtr program = TFormixProgram::Compile(text, Schema, error);
    if (!program) {
        FUZZ_CHECK(error.Code >= FORMIX_E_EMPTY && error.Code <= FORMIX_E_END);
        FUZZ_CHECK(error.Position >= 1 && error.Length >= 0 && error.Position - 1 + error.Length <= text.size() + 1);
        return;
    }
    FUZZ_CHECK(error.Code == S_OK);
    TRecord record;
    record.Program = program.get();
    for (bool nulls : {false, true}) {
        record.Nulls = nulls;
        const TFormixValue v = program->Evaluate(record);
        (void)FormixToText(v);
        (void)FormixToVariant(v);
        // No value of another kind than the one the form reports.
        FUZZ_CHECK(v.IsNull() || program->ResultType() == TFormixType::Any || program->ResultType() == TFormixType::Null ||
                   FormixResultKind(v.Type) == program->ResultKind());
    }
}

} // namespace formixparser_fuzz

extern const TFuzzTarget FuzzFormixParser{"formixparser", formixparser_fuzz::Setup, formixparser_fuzz::Run};
