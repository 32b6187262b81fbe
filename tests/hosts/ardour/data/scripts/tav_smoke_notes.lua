ardour {
	["type"]    = "dsp",
	name        = "Tav Smoke Notes",
	category    = "Utility",
	license     = "MIT",
	author      = "Kelvarine DSP",
	description = [[Smoke-test helper: plays middle C (note 60, velocity 100) every three quarters of a second, held for half that, on channel 1]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 }, }
end

-- Three quarters of a second: at the usual rates and block sizes a note falls at a different place
-- in its block each time, so a note moved to a block boundary shows in the notes' spacing.
local period = 36000
local length = 18000
local pos = 0

function dsp_init (rate)
	period = math.floor (rate * 3 / 4)
	length = math.floor (period / 2)
	pos = 0
end

function dsp_run (_, _, n_samples)
	local cnt = 1
	for i = 1, n_samples do
		local p = (pos + i - 1) % period
		if p == 0 then
			midiout[cnt] = { ["time"] = i, ["data"] = { 0x90, 60, 100 } }
			cnt = cnt + 1
		elseif p == length then
			midiout[cnt] = { ["time"] = i, ["data"] = { 0x80, 60, 0 } }
			cnt = cnt + 1
		end
	end
	pos = pos + n_samples
end
