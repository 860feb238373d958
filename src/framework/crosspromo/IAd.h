// An ad object handed to the ad mechanisms: one creative of one kind, shown, clicked, hidden, destroyed.
#pragma once

#include "engine/core/Event.h"

namespace Norvel::CrossPromo {

class IAd {
 public:
  virtual ~IAd() = default;
  engine::Event<> Shown;
  engine::Event<> Hidden;
  engine::Event<> ShowFailed;
  engine::Event<> Clicked;

  virtual void Show() = 0;
  virtual void Click() = 0;
  virtual void Hide() = 0;
  virtual void Destroy() = 0;
  virtual void Impress() = 0;
};

}  // namespace Norvel::CrossPromo
