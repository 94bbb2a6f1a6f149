// Placeholder until the application file layer lands.
#pragma once
namespace vorn {
class FileLayer {
 public:
  virtual ~FileLayer() = default;
};
}  // namespace vorn
