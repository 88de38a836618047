#include "Scene/SceneUtil.h"

#include "Sound/SoundEnvelope.h"
#include "Stream/FileManagerSkein.h"
#include "Stream/FileUtilsPack.h"
#include "Stream/LanguageWord.h"

namespace scene_util {

const std::string& Word(int id) {
    static const std::string none;
    return CLanguageWord::m_sSingleton ? CLanguageWord::m_sSingleton->GetRelativeWord(id) : none;
}

void SetLangTrans(bool on) {
    if (auto* skein = dynamic_cast<CFileManagerSkein*>(CCFileUtilsPack::subFileSys())) skein->SetLangTransEnable(on);
}

void PlayClick(const char* name) {
    if (SoundEnvelope* s = SoundEnvelope::m_sSingleton) s->PlayEnve(name, 10, 1024);
}

}  // namespace scene_util
