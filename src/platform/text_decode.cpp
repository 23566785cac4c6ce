#include "platform/text_decode.hpp"

namespace tw::platform {

namespace {

// The encodings stations still send titles in. Shift_JIS, EUC-KR and GBK are
// read as their Windows supersets (932, 949, GB18030), which stations use
// under the older names.
constexpr Charset kCharsets[] = {
    {"windows-1250", "CP1250", 1250},
    {"windows-1251", "CP1251", 1251},
    {"windows-1252", "CP1252", 1252},
    {"windows-1253", "CP1253", 1253},
    {"windows-1254", "CP1254", 1254},
    {"windows-1255", "CP1255", 1255},
    {"windows-1256", "CP1256", 1256},
    {"windows-1257", "CP1257", 1257},
    {"koi8-r", "KOI8-R", 20866},
    {"iso-8859-1", "ISO-8859-1", 28591},
    {"iso-8859-2", "ISO-8859-2", 28592},
    {"shift_jis", "CP932", 932},
    {"euc-kr", "CP949", 949},
    {"gb18030", "GB18030", 54936},
    {"big5", "BIG5", 950},
};

}  // namespace

const Charset* charsetNamed(std::string_view label) {
    for (const auto& c : kCharsets) {
        if (c.name == label) return &c;
    }
    return nullptr;
}

}  // namespace tw::platform
