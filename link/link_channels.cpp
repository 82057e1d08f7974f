#include "link/link_channels.h"

#include "platform/trace.h"

void LinkChannels::ShutdownBoth() {
  TRACE("HardShutdownAllSokets\n");
  const auto cmd = m_sockCmd.ShutdownAndClose();
  if (cmd.shutdownError != 0) TRACE("ERROR SHUTTINGDOWN m_sockCmd SOCKETS! %d\n", cmd.shutdownError);
  if (cmd.closeError != 0) TRACE("ERROR CLOSING m_sockCmd SOCKETS! %d\n", cmd.closeError);
  const auto stream = m_sockStream.ShutdownAndClose();
  if (stream.shutdownError != 0) {
    TRACE("ERROR SHUTTINGDOWN m_sockStream SOCKETS! %d\n", stream.shutdownError);
  }
  if (stream.closeError != 0) TRACE("ERROR CLOSING m_sockStream SOCKETS! %d\n", stream.closeError);
}

void LinkChannels::Seal() {
  m_sockStream.Seal();
  m_sockCmd.Seal();
}

void LinkChannels::Unseal() {
  m_sockStream.Unseal();
  m_sockCmd.Unseal();
}
