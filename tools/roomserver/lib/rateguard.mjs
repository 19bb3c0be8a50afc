// A token bucket: `rate` messages a second on average, bursts up to `burst`.
export class RateGuard {
    constructor(rate, burst) {
        this.rate = rate;
        this.burst = burst;
        this.tokens = burst;
        this.at = Date.now();
    }

    take() {
        const now = Date.now();
        this.tokens = Math.min(this.burst, this.tokens + ((now - this.at) / 1000) * this.rate);
        this.at = now;
        if (this.tokens < 1) return false;
        this.tokens -= 1;
        return true;
    }
}
