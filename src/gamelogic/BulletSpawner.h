#pragma once
// The game's shots as a whole: every object carrying a Bullet is updated
// once a frame and destroyed at a level change. Building shots, death bursts
// and the record of where bullets stuck belong to the match rules.
namespace GameLogic {

class BulletSpawner {
 public:
  // Marks the object of every Bullet of every space dead.
  void ClearBullets();
  // Calls every Bullet's Update.
  void UpdateBullets(float dt);
};

}  // namespace GameLogic
