"""The simulated kit from Python: register commands, and monitoring runs that give the chip its
registers back however the loop is left."""
import _thread
import json
import threading

import pytest

import qvr62471 as q
from conftest import DATA


# The registers that hold the chip's settings (SRCREGU0 to CTRL); the rest are measurements.
SETTINGS = slice(1, 24)


def preset(kit):
    # The chip away from its power-on state, so that a restore cannot succeed by chance.
    kit.write(DATA / "cv_defaults.yaml")
    return settings(kit)


def settings(kit):
    return kit.dump()[SETTINGS]


def test_write_verify_read_and_dump(sim_kit):
    config = q.load_config(DATA / "mppt_monitoring.yaml")
    assert sim_kit.write(config) == []
    assert sim_kit.verify(config) == []
    assert sim_kit.dump()[SETTINGS] == q.image(config)[SETTINGS]
    read, expected = sim_kit.read(), q.decode(q.image(config))
    settings_rows = [key for key in config if key in expected]
    assert settings_rows
    assert {k: read[k] for k in settings_rows} == {k: expected[k] for k in settings_rows}
    differing = sim_kit.verify(DATA / "cv_defaults.yaml")
    assert differing and {"key", "file", "chip"} == set(differing[0])


def test_monitor_samples_have_the_fields_of_monitor_json(sim_kit, cli):
    status, out, err = cli("monitor", "--simulate", "--samples", "1", "--json")
    assert status == 0, err
    fields = list(json.loads(out.splitlines()[0]))
    samples = list(sim_kit.monitor(samples=5))
    assert len(samples) == 5
    for s in samples:
        assert list(s.keys()) == fields
        assert dict(s) == s.as_dict()
        assert s.STO_V == s["STO_V"] and s.STO_V > 0
    assert samples[-1].TIME_s > samples[0].TIME_s
    with pytest.raises(AttributeError):
        samples[0].NO_SUCH_FIELD


def test_duration_ends_the_run_on_the_kits_clock(sim_kit):
    before = preset(sim_kit)
    samples = list(sim_kit.monitor(duration=2.33))
    assert 8 <= len(samples) <= 11
    assert settings(sim_kit) == before


@pytest.mark.parametrize("leave", ["break", "exception", "keyboard_interrupt", "close"])
def test_leaving_the_loop_restores_the_registers(sim_kit, leave):
    before = preset(sim_kit)
    run = sim_kit.monitor()
    with pytest.raises((RuntimeError, KeyboardInterrupt)) if leave in ("exception", "keyboard_interrupt") else _nothing():
        for n, _ in enumerate(run, 1):
            if n < 3:
                continue
            if leave == "break":
                break
            if leave == "exception":
                raise RuntimeError("the bench check failed")
            if leave == "keyboard_interrupt":
                raise KeyboardInterrupt
            run.close()
    if leave == "close":
        assert list(run) == []  # a closed run gives no more samples
    else:
        del run  # the loop's iterator goes with the frame that held it
    assert settings(sim_kit) == before


def test_ctrl_c_while_the_run_waits_restores(sim_kit):
    before = preset(sim_kit)
    third = threading.Event()

    def press_ctrl_c():
        third.wait()
        _thread.interrupt_main()

    presser = threading.Thread(target=press_ctrl_c)
    presser.start()
    taken = 0
    with pytest.raises(KeyboardInterrupt):
        for _ in sim_kit.monitor():
            taken += 1
            if taken == 3:
                third.set()
    presser.join()
    assert settings(sim_kit) == before


def test_monitor_logs_what_summary_reads(sim_kit, tmp_path, cli_json):
    csv = tmp_path / "run.csv"
    samples = list(sim_kit.monitor(samples=12, csv=csv))
    log = q.read_log(csv)
    # The run's first sample is its time 0, which the log leaves out: it has no energy yet.
    assert len(log["TIME"]) == 11
    assert log["STO"][-1] == pytest.approx(samples[-1].STO_V, abs=1e-3)
    assert q.summary(csv) == cli_json("summary", csv)
    assert (tmp_path / "run_config.txt").exists()


def test_a_failing_kit_raises_device_error_after_the_loop():
    with q.Kit(simulate="unplug-after:2", realtime=False) as kit:
        with pytest.raises(q.DeviceError):
            for _ in kit.monitor(duration=60):
                pass


class _nothing:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


def test_tune_measures_each_setting_and_restores(sim_kit):
    before = preset(sim_kit)
    table = sim_kit.tune(DATA / "mppt_monitoring.yaml", ratios="50,80", settle=0.5, windows=3)
    assert [s["ratio"] for s in table["settings"]] == [50, 80]
    assert table["best"] in table["settings"] and table["best"]["relative"] == 1.0
    assert all(s["windows"] == 3 and s["average_W"] > 0 for s in table["settings"])
    assert table["config"] == str(DATA / "mppt_monitoring.yaml")
    assert settings(sim_kit) == before
    with pytest.raises(q.BadInput):
        sim_kit.tune(DATA / "mppt_monitoring.yaml", ratios="51")
