/*
 * Defines the shared state; resetting assigns in place, so bulletinConfig stays bound.
 */
#include "bulletin/bulletin_state.h"

namespace bulletin {

constinit BulletinState bulletinState;

BulletinConfig& bulletinConfig = bulletinState.config;

void resetBulletinState() { bulletinState = BulletinState{}; }

}  // namespace bulletin
