/*
 * Holds one process-wide connector and calls it for a connection request; with none installed the
 * result is an empty Connection.
 */
#include "addins/sketch/engine/cad_interface.h"

namespace sketchport::cad {

namespace {
std::function<Connection()>& Connector() {
  static std::function<Connection()> connector;
  return connector;
}
}  // namespace

Connection ConnectCad() {
  if (Connector()) return Connector()();
  return {};
}

void SetCadConnector(std::function<Connection()> connector) { Connector() = std::move(connector); }

}  // namespace sketchport::cad
