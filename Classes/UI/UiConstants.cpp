/*
 * Defines the image path constants that the dialog and particle effect classes declare.
 */
#include "UI/UiCustomDialog.h"
#include "UI/UiParticleEffect.h"

const char* const UiCustomDialog::_gray_path = "common/ui/msgBox/bg_black.png";
const char* const UiParticleEffect::PARTICLE_IMAGE_DIR = "common/ui/uiarma";
const char* const UiParticleEffect::PARTICLE_NAME_STARTS = "parti_start.png";
