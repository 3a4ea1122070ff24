// mkmodels: builds the game's model files from models.txt.
//
//   mkmodels --source tools/mkmodels/models.txt --out game/models
//
// Writes NAME.kivo for every model of the source and prints one line each
// (sub-meshes, vertices, indices). Exit status 1 on any error; nothing is
// written for a model that breaks a content rule.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ModelSource.h"
#include "ModelWriter.h"

int main(int argc, char** argv) {
  std::string source, out;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--source") source = argv[i + 1];
    else if (flag == "--out") out = argv[i + 1];
  }
  if (source.empty() || out.empty()) {
    std::fprintf(stderr, "usage: mkmodels --source models.txt --out DIR\n");
    return 2;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkmodels: cannot read %s\n", source.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<mkmodels::ModelSource> models;
  std::string error;
  if (!mkmodels::ParseModels(text.str(), models, error)) {
    std::fprintf(stderr, "mkmodels: %s: %s\n", source.c_str(), error.c_str());
    return 1;
  }
  int status = 0;
  for (const mkmodels::ModelSource& model : models) {
    std::vector<SubMesh> meshes;
    if (!mkmodels::BuildModel(model, meshes, error)) {
      std::fprintf(stderr, "mkmodels: %s\n", error.c_str());
      status = 1;
      continue;
    }
    const std::string path = out + "/" + model.name + ".kivo";
    if (!mkmodels::WriteFile(path, mkmodels::WriteModel(meshes), &error)) {
      std::fprintf(stderr, "mkmodels: %s: %s\n", path.c_str(), error.c_str());
      status = 1;
      continue;
    }
    size_t vertices = 0, indices = 0;
    for (const SubMesh& m : meshes) vertices += m.vertices.size(), indices += m.indices.size();
    std::printf("%-10s %zu chunk(s), %5zu vertices, %5zu indices\n", model.name.c_str(), meshes.size(), vertices,
                indices);
  }
  return status;
}
