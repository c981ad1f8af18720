#include "desktop/PositionJumpWatch.h"

#include <algorithm>

bool PositionJumpWatch::observe(double positionSeconds, bool isPlaying, double speed, quint64 trackSerial, qint64 nowMilliseconds)
{
    bool jumped = false;
    if (m_hasObserved && trackSerial == m_trackSerial) {
        const double elapsedSeconds = double(nowMilliseconds - m_atMilliseconds) / 1000.0 * speed;
        double earliest = m_positionSeconds;
        double latest = m_positionSeconds;
        double tolerance = restingToleranceSeconds;
        const double sinceStopSeconds = m_settling ? double(nowMilliseconds - m_settling->sinceMilliseconds) / 1000.0 : 0;
        if (m_wasPlaying && isPlaying) {
            // Playing on: the play head moved with the clock.
            earliest += elapsedSeconds;
            latest += elapsedSeconds;
            tolerance = playingToleranceSeconds;
        } else if (m_wasPlaying || isPlaying) {
            // Started or stopped in between: it moved for part of the time,
            // next to the observation on the playing side.
            latest += std::min(elapsedSeconds, longestUnobservedPlaySeconds * speed);
            tolerance = playingToleranceSeconds;
        } else if (m_settling && sinceStopSeconds <= longestUnobservedPlaySeconds) {
            // Settling after the stop: forward from where it stopped, as far
            // as the sound went on since.
            latest = std::max(latest, m_settling->fromSeconds + (sinceStopSeconds + stopToldLateSeconds) * speed);
        }
        jumped = positionSeconds < earliest - tolerance || positionSeconds > latest + tolerance;
    }
    const bool stopped = m_hasObserved && m_wasPlaying && !isPlaying;
    if (stopped)
        m_settling = Settling{nowMilliseconds, positionSeconds};
    else if (isPlaying || trackSerial != m_trackSerial)
        m_settling.reset();
    m_hasObserved = true;
    m_positionSeconds = positionSeconds;
    m_wasPlaying = isPlaying;
    m_trackSerial = trackSerial;
    m_atMilliseconds = nowMilliseconds;
    return jumped;
}
